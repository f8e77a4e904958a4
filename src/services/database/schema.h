#pragma once

#include <array>

// The format of the database file: every table with its columns, and the
// connection settings. Foreign keys are declared but not enforced (the
// foreign_keys pragma stays off), so deleting a category leaves its products
// and deleting a product leaves its order lines.
//
// Times are ISO-8601 texts of local time, booleans INTEGER 1/0, money REAL,
// enumerations stored by value name.

namespace velmo::schema {

// Kept in the file's SQLite user version.
inline constexpr int kVersion = 2;

// ---------------------------------------------------------------------------
// Tables owned by DatabaseService.

inline constexpr const char *kCreateCategories = R"(CREATE TABLE categories (
    id TEXT PRIMARY KEY,
    name_fr TEXT NOT NULL,
    name_en TEXT NOT NULL,
    name_ar TEXT NOT NULL,
    image_url TEXT NOT NULL,
    sort_order INTEGER NOT NULL,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
))";

inline constexpr const char *kCreateProducts = R"(CREATE TABLE products (
    id TEXT PRIMARY KEY,
    name_fr TEXT NOT NULL,
    name_en TEXT NOT NULL,
    name_ar TEXT NOT NULL,
    description_fr TEXT NOT NULL,
    description_en TEXT NOT NULL,
    description_ar TEXT NOT NULL,
    price REAL NOT NULL,
    image_url TEXT NOT NULL,
    category_id TEXT NOT NULL,
    barcode TEXT,
    is_available INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    FOREIGN KEY (category_id) REFERENCES categories (id)
))";

// Part of the file format of version 2, and left as it is: one flat option
// per product, one name, no groups, choices, defaults or products. The
// options products carry are in product_option_groups and
// product_group_options (added on open where products exist); nothing reads
// or writes this table.
inline constexpr const char *kCreateProductOptions = R"(CREATE TABLE product_options (
    id TEXT PRIMARY KEY,
    product_id TEXT NOT NULL,
    name TEXT NOT NULL,
    additional_price REAL NOT NULL DEFAULT 0.0,
    is_required INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL,
    FOREIGN KEY (product_id) REFERENCES products (id)
))";

// number: the kiosk's short number of the day (1, 2, 3... from local
// midnight), given when the order is stored; NULL on orders stored before it
// existed. Files that lack it get it on open (kAddOrderNumber).
// content_hash: the SHA-256 (hex) of the order as it was placed
// (Order::contentHash), so that the same order sent again is told apart from
// another order under the same id; NULL on orders stored before it existed
// (kAddOrderContentHash).
// service_mode: "eatIn" or "takeAway", NULL when the customer was not asked;
// added on open to every file, new ones too (kAddOrderServiceMode).
inline constexpr const char *kCreateOrders = R"(CREATE TABLE orders (
    id TEXT PRIMARY KEY,
    restaurant_id TEXT NOT NULL,
    total_price REAL NOT NULL,
    status TEXT NOT NULL,
    kiosk_id TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    number INTEGER,
    content_hash TEXT
))";

// options: the options the line chose, as they were when it was ordered
// (names and supplements), a JSON list of ChosenOption::toJson; NULL when
// none; added on open to every file, new ones too (kAddOrderItemOptions).
// product_price is the unit price with their
// supplements. A line is its product for the period totals: a meal counts
// as the meal, never as its parts.
inline constexpr const char *kCreateOrderItems = R"(CREATE TABLE order_items (
    id TEXT PRIMARY KEY,
    order_id TEXT NOT NULL,
    product_id TEXT NOT NULL,
    product_name TEXT NOT NULL,
    product_price REAL NOT NULL,
    quantity INTEGER NOT NULL,
    total_price REAL NOT NULL,
    FOREIGN KEY (order_id) REFERENCES orders (id),
    FOREIGN KEY (product_id) REFERENCES products (id)
))";

// Order operations waiting to be pushed to the cloud back-office (synced: 0
// waiting, 1 sent, 2 set aside). idempotency_key: a random UUID made when
// the row is written, repeated by every send of it; sent_at: when the
// back-office accepted it; last_error: why it was set aside. Files that lack
// these get them on open (kAddSyncQueueColumns).
inline constexpr const char *kCreateSyncQueue = R"(CREATE TABLE sync_queue (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    operation TEXT NOT NULL,
    table_name TEXT NOT NULL,
    record_id TEXT NOT NULL,
    data TEXT NOT NULL,
    created_at TEXT NOT NULL,
    synced INTEGER NOT NULL DEFAULT 0,
    idempotency_key TEXT,
    sent_at TEXT,
    last_error TEXT
))";

// barcode and code are unique; several rows may leave them NULL.
inline constexpr const char *kCreatePromotions = R"(CREATE TABLE promotions (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    description TEXT NOT NULL,
    type TEXT NOT NULL,
    value REAL NOT NULL,
    product_id TEXT,
    category_id TEXT,
    start_date TEXT NOT NULL,
    end_date TEXT NOT NULL,
    is_active INTEGER NOT NULL DEFAULT 1,
    barcode TEXT UNIQUE,
    qr_code TEXT,
    code TEXT UNIQUE,
    usage_limit INTEGER,
    usage_count INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    FOREIGN KEY (product_id) REFERENCES products (id),
    FOREIGN KEY (category_id) REFERENCES categories (id)
))";

// The tables of a new file, in creation order.
inline constexpr std::array<const char *, 7> kCreateTables = {
    kCreateCategories, kCreateProducts,  kCreateProductOptions, kCreateOrders,
    kCreateOrderItems, kCreateSyncQueue, kCreatePromotions,
};

// Leaving version 1: these tables are dropped, in this order, and created
// again. users and audit_log are kept.
inline constexpr std::array<const char *, 7> kDropVersion1Tables = {
    "DROP TABLE IF EXISTS order_items",     "DROP TABLE IF EXISTS orders",
    "DROP TABLE IF EXISTS product_options", "DROP TABLE IF EXISTS products",
    "DROP TABLE IF EXISTS categories",      "DROP TABLE IF EXISTS sync_queue",
    "DROP TABLE IF EXISTS promotions",
};

// ---------------------------------------------------------------------------
// Added within version 2, on every open when missing, whatever the version
// handling did: existing tables and columns stay as they are.

inline constexpr const char *kAddOrderNumber = "ALTER TABLE orders ADD COLUMN number INTEGER";
inline constexpr const char *kAddOrderContentHash =
    "ALTER TABLE orders ADD COLUMN content_hash TEXT";
inline constexpr const char *kAddOrderServiceMode =
    "ALTER TABLE orders ADD COLUMN service_mode TEXT";
inline constexpr const char *kAddOrderItemOptions =
    "ALTER TABLE order_items ADD COLUMN options TEXT";
// When the kitchen crossed the line off (local time, ISO); NULL while it is
// still to be made.
inline constexpr const char *kAddOrderItemDoneAt =
    "ALTER TABLE order_items ADD COLUMN done_at TEXT";

// A product's option groups (product_options_store), in their order
// (position); a group's id is unique within its product. Deleting a product
// deletes its groups, options and allergens.
inline constexpr const char *kCreateProductOptionGroups =
    R"(CREATE TABLE IF NOT EXISTS product_option_groups (
    product_id TEXT NOT NULL,
    id TEXT NOT NULL,
    position INTEGER NOT NULL,
    name_fr TEXT NOT NULL,
    name_en TEXT NOT NULL,
    name_ar TEXT NOT NULL,
    min_choices INTEGER NOT NULL,
    max_choices INTEGER NOT NULL,
    PRIMARY KEY (product_id, id)
) WITHOUT ROWID)";

// The options of each group, in their order; option_product_id: the
// product the option stands for (a meal's part), NULL when none.
inline constexpr const char *kCreateProductGroupOptions =
    R"(CREATE TABLE IF NOT EXISTS product_group_options (
    product_id TEXT NOT NULL,
    group_id TEXT NOT NULL,
    id TEXT NOT NULL,
    position INTEGER NOT NULL,
    name_fr TEXT NOT NULL,
    name_en TEXT NOT NULL,
    name_ar TEXT NOT NULL,
    price_delta REAL NOT NULL,
    is_default INTEGER NOT NULL,
    option_product_id TEXT,
    PRIMARY KEY (product_id, group_id, id)
) WITHOUT ROWID)";

// A product's declared allergens: allergen by its key ("milk"), presence
// "contains" or "mayContain". No row: not declared.
inline constexpr const char *kCreateProductAllergens =
    R"(CREATE TABLE IF NOT EXISTS product_allergens (
    product_id TEXT NOT NULL,
    allergen TEXT NOT NULL,
    presence TEXT NOT NULL,
    PRIMARY KEY (product_id, allergen)
) WITHOUT ROWID)";

// The queue's columns added later: name and statement, each run when the
// column is missing.
inline constexpr std::array<std::array<const char *, 2>, 3> kAddSyncQueueColumns = {{
    {"idempotency_key", "ALTER TABLE sync_queue ADD COLUMN idempotency_key TEXT"},
    {"sent_at", "ALTER TABLE sync_queue ADD COLUMN sent_at TEXT"},
    {"last_error", "ALTER TABLE sync_queue ADD COLUMN last_error TEXT"},
}};
// The synchronisation reads waiting rows oldest first and prunes sent ones.
inline constexpr const char *kCreateSyncQueueIndex =
    "CREATE INDEX IF NOT EXISTS sync_queue_state ON sync_queue (synced, table_name, created_at)";

// The menu reads a category's products at every touch on a category: an
// index keeps that quick with thousands of products.
inline constexpr const char *kCreateProductsCategoryIndex =
    "CREATE INDEX IF NOT EXISTS products_category_id ON products (category_id)";

// The kiosk looks up the meals that offer a product (the options that
// stand for it) each time that product is added to a cart.
inline constexpr const char *kCreateGroupOptionsProductIndex =
    "CREATE INDEX IF NOT EXISTS product_group_options_option_product_id "
    "ON product_group_options (option_product_id)";

// The last short number given on each numbering day (local date,
// "yyyy-MM-dd"). Kept apart from the orders so that a number is never given
// twice on a day, even after its order was deleted or the program
// restarted. The numbering day is the later of today and the latest day of
// this table, so a clock set back across midnight goes on with the numbers
// of the day it had reached.
inline constexpr const char *kCreateOrderNumbers = R"(CREATE TABLE IF NOT EXISTS order_numbers (
    day TEXT PRIMARY KEY,
    last_number INTEGER NOT NULL
))";

// The kitchen tickets waiting for the kitchen printer (KitchenTicketQueue):
// a row is written with its order, in the transaction that stores the
// order, and removed once the ticket is printed (or dropped: its order was
// served or cancelled meanwhile, or it has waited since an earlier day).
// ticket: what the ticket prints, as JSON; queued_at: when the row was
// written (for a stored order, its time of storing).
inline constexpr const char *kCreateKitchenTicketQueue =
    R"(CREATE TABLE IF NOT EXISTS kitchen_ticket_queue (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    order_id TEXT NOT NULL,
    ticket TEXT NOT NULL,
    queued_at TEXT NOT NULL
))";
inline constexpr const char *kCreateKitchenTicketQueueIndex =
    "CREATE INDEX IF NOT EXISTS kitchen_ticket_queue_order_id ON kitchen_ticket_queue (order_id)";

// Pairing codes of the kiosk (PairingCodes): a code is stored only as the
// SHA-256 of its eight characters (hex), with the end of its validity in
// milliseconds since the epoch; using it deletes its row. In the file, so
// that a code made by another program on the same file is accepted too.
inline constexpr const char *kCreatePairingCodes = R"(CREATE TABLE IF NOT EXISTS pairing_codes (
    code_hash TEXT PRIMARY KEY,
    expires_at INTEGER NOT NULL
))";

// The staff devices paired with the kiosk (PairedDevices): the token is kept
// as its SHA-256 (hex) only. Times are ISO-8601 local times; revoked_at is
// set once and the row kept. account_id and account_role: the account
// signed in on the device and the role it had then (NULL: none).
inline constexpr const char *kCreatePairedDevices = R"(CREATE TABLE IF NOT EXISTS paired_devices (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    role TEXT NOT NULL,
    token_hash TEXT UNIQUE NOT NULL,
    paired_at TEXT NOT NULL,
    last_seen TEXT,
    revoked_at TEXT,
    account_id TEXT,
    account_role TEXT
))";

// ---------------------------------------------------------------------------
// The period totals: the sales figures kept ahead by triggers in the file
// itself, so that they stay exact whoever writes the orders (this program on
// any of its connections, another role on the same machine, plain SQL).
// Every open adds them when missing, built from the rows already there, and
// builds them again when their definitions here changed (PeriodTotals).
//
// A day is the first 10 characters of created_at, the hour its characters 12
// and 13 as an integer: the texts themselves, not a reading of them, so that
// "created after a time" means for the totals exactly what the comparison of
// the texts means (every day after the start's own lies entirely after it,
// every day before it entirely before).

// An amount as the totals keep it: whole cents, which sums and differences
// keep exactly, and what lies below a cent (0.0 for every amount of whole
// cents, the usual case), kept apart. `amount` is an SQL expression of REAL
// type; amounts of a billion or more are kept whole in the rest.
#define VELMO_PERIOD_CENTS(amount)                                                                 \
    "(CASE WHEN abs(" amount ") < 1e9 THEN CAST(round((" amount ") * 100) AS INTEGER) ELSE 0 END)"
#define VELMO_PERIOD_REST(amount) "((" amount ") - " VELMO_PERIOD_CENTS(amount) " / 100.0)"
// An order's amount as sum() reads it: the number its value reads as, 0.0
// for a NULL (which sum() leaves out).
#define VELMO_PERIOD_AMOUNT(price) "coalesce(CAST(" price " AS REAL), 0.0)"

// Orders by day, hour and stored status (any text: names of no status
// included, as they were stored): their number and their amounts' sum.
inline constexpr const char *kCreatePeriodOrderTotals = R"(CREATE TABLE period_order_totals (
    day TEXT NOT NULL,
    hour INTEGER NOT NULL,
    status TEXT NOT NULL,
    orders INTEGER,
    cents INTEGER,
    rest REAL,
    PRIMARY KEY (day, hour, status)
) WITHOUT ROWID)";

// The lines of completed orders by day and product name: the quantity sold,
// the number of lines, and what ranks equal quantities: the newest
// created_at of a completed order of that day with a line of the name
// (newest), and the first such line (the smallest rowid) among the orders
// created at that time (first_line).
inline constexpr const char *kCreatePeriodProductTotals = R"(CREATE TABLE period_product_totals (
    day TEXT NOT NULL,
    name TEXT NOT NULL,
    quantity INTEGER,
    lines INTEGER,
    newest TEXT,
    first_line INTEGER,
    PRIMARY KEY (day, name)
) WITHOUT ROWID)";

// The rows that the row being written replaces (INSERT OR REPLACE, UPDATE OR
// REPLACE: SQLite deletes them without a delete trigger unless the writer
// turned recursive triggers on), noted before the write and taken out of
// the totals after it; empty between writes. row: the replaced row's rowid.
inline constexpr const char *kCreatePeriodDisplacedOrders =
    R"(CREATE TABLE period_displaced_orders (
    row INTEGER PRIMARY KEY,
    id,
    status,
    total_price,
    created_at
))";
inline constexpr const char *kCreatePeriodDisplacedLines = R"(CREATE TABLE period_displaced_lines (
    row INTEGER PRIMARY KEY,
    order_id,
    product_name,
    quantity
))";

// Three procedures, as views whose INSTEAD OF INSERT trigger does the work
// for each row inserted into them (nothing is stored in a view): the one
// place where an order enters or leaves the order totals (sign 1 or -1),
// and where a line of a completed order enters or leaves the product
// totals (created_at: its order's).
inline constexpr const char *kCreatePeriodOrderMoves =
    "CREATE VIEW period_order_moves (created_at, status, total_price, sign) AS "
    "SELECT NULL, NULL, NULL, NULL WHERE 0";
inline constexpr const char *kCreatePeriodLinesAdded =
    "CREATE VIEW period_lines_added (created_at, name, quantity, line) AS "
    "SELECT NULL, NULL, NULL, NULL WHERE 0";
inline constexpr const char *kCreatePeriodLinesRemoved =
    "CREATE VIEW period_lines_removed (created_at, name, quantity, line) AS "
    "SELECT NULL, NULL, NULL, NULL WHERE 0";

// An order without a created_at is in no period; a NULL status counts as
// the empty name (a status of no known name, as the reads take it).
inline constexpr const char *kCreatePeriodOrderMovesApply =
    R"(CREATE TRIGGER period_order_moves_apply INSTEAD OF INSERT ON period_order_moves
WHEN NEW.created_at IS NOT NULL
BEGIN
    INSERT INTO period_order_totals (day, hour, status, orders, cents, rest)
    SELECT substr(NEW.created_at, 1, 10), CAST(substr(NEW.created_at, 12, 2) AS INTEGER),
           coalesce(NEW.status, ''), NEW.sign, NEW.sign * )" VELMO_PERIOD_CENTS("amount") R"(,
           NEW.sign * )" VELMO_PERIOD_REST("amount") R"(
    FROM (SELECT )" VELMO_PERIOD_AMOUNT("NEW.total_price") R"( AS amount) WHERE true
    ON CONFLICT (day, hour, status) DO UPDATE SET orders = orders + excluded.orders,
        cents = cents + excluded.cents, rest = rest + excluded.rest;
END)";

// A line's quantity as the reads take it: the integer its value reads as, 0
// for a NULL; a NULL name reads as the empty name.
inline constexpr const char *kCreatePeriodLinesAddedApply =
    R"(CREATE TRIGGER period_lines_added_apply INSTEAD OF INSERT ON period_lines_added
WHEN NEW.created_at IS NOT NULL
BEGIN
    INSERT INTO period_product_totals (day, name, quantity, lines, newest, first_line)
    VALUES (substr(NEW.created_at, 1, 10), coalesce(NEW.name, ''),
            coalesce(CAST(NEW.quantity AS INTEGER), 0), 1, NEW.created_at, NEW.line)
    ON CONFLICT (day, name) DO UPDATE SET quantity = quantity + excluded.quantity,
        lines = lines + 1,
        newest = CASE WHEN excluded.newest > newest OR
                           (excluded.newest = newest AND excluded.first_line < first_line)
                      THEN excluded.newest ELSE newest END,
        first_line = CASE WHEN excluded.newest > newest OR
                               (excluded.newest = newest AND excluded.first_line < first_line)
                          THEN excluded.first_line ELSE first_line END;
END)";

// When the line that ranked its name leaves, the next one is looked for
// among the completed orders of that day (newest first), in the rows as
// they are now.
inline constexpr const char *kCreatePeriodLinesRemovedApply =
    R"(CREATE TRIGGER period_lines_removed_apply INSTEAD OF INSERT ON period_lines_removed
WHEN NEW.created_at IS NOT NULL
BEGIN
    UPDATE period_product_totals
    SET quantity = quantity - coalesce(CAST(NEW.quantity AS INTEGER), 0), lines = lines - 1
    WHERE day = substr(NEW.created_at, 1, 10) AND name = coalesce(NEW.name, '');
    UPDATE period_product_totals SET (newest, first_line) = (
        SELECT o.created_at, i.rowid FROM orders AS o JOIN order_items AS i ON i.order_id = o.id
        WHERE o.created_at >= period_product_totals.day
          AND o.created_at < period_product_totals.day || char(1114111)
          AND substr(o.created_at, 1, 10) = period_product_totals.day
          AND o.status = 'completed'
          AND coalesce(i.product_name, '') = period_product_totals.name
        ORDER BY o.created_at DESC, i.rowid LIMIT 1)
    WHERE day = substr(NEW.created_at, 1, 10) AND name = coalesce(NEW.name, '')
      AND newest = NEW.created_at AND first_line = NEW.line AND lines > 0;
    DELETE FROM period_product_totals
    WHERE day = substr(NEW.created_at, 1, 10) AND name = coalesce(NEW.name, '') AND lines <= 0;
END)";

// Orders. The lines of an order may be written before or after it: an
// order brings into the totals the lines it already has, a line comes in
// with an order already there. Only the status "completed" puts lines in
// the product totals.
inline constexpr const char *kCreatePeriodOrdersBeforeInsert =
    R"(CREATE TRIGGER period_orders_before_insert BEFORE INSERT ON orders
WHEN EXISTS (SELECT 1 FROM orders WHERE id = NEW.id OR rowid = NEW.rowid)
BEGIN
    INSERT OR REPLACE INTO period_displaced_orders (row, id, status, total_price, created_at)
    SELECT rowid, id, status, total_price, created_at FROM orders
    WHERE id = NEW.id OR rowid = NEW.rowid;
END)";

// A noted row was replaced when it is gone, or when the new row took its
// rowid; one still there (the write was skipped: OR IGNORE, an upsert) is
// not.
inline constexpr const char *kCreatePeriodOrdersReplaced =
    R"(CREATE TRIGGER period_orders_replaced AFTER INSERT ON orders
WHEN EXISTS (SELECT 1 FROM period_displaced_orders)
BEGIN
    INSERT INTO period_order_moves (created_at, status, total_price, sign)
    SELECT d.created_at, d.status, d.total_price, -1 FROM period_displaced_orders AS d
    WHERE d.row = NEW.rowid OR NOT EXISTS (SELECT 1 FROM orders WHERE rowid = d.row);
    INSERT INTO period_lines_removed (created_at, name, quantity, line)
    SELECT d.created_at, i.product_name, i.quantity, i.rowid
    FROM period_displaced_orders AS d JOIN order_items AS i ON i.order_id = d.id
    WHERE d.status = 'completed'
      AND (d.row = NEW.rowid OR NOT EXISTS (SELECT 1 FROM orders WHERE rowid = d.row));
    DELETE FROM period_displaced_orders;
END)";

inline constexpr const char *kCreatePeriodOrdersAfterInsert =
    R"(CREATE TRIGGER period_orders_after_insert AFTER INSERT ON orders
BEGIN
    INSERT INTO period_order_moves (created_at, status, total_price, sign)
    VALUES (NEW.created_at, NEW.status, NEW.total_price, 1);
END)";

inline constexpr const char *kCreatePeriodOrdersCompletedInsert =
    R"(CREATE TRIGGER period_orders_completed_insert AFTER INSERT ON orders
WHEN NEW.status = 'completed'
BEGIN
    INSERT INTO period_lines_added (created_at, name, quantity, line)
    SELECT NEW.created_at, product_name, quantity, rowid FROM order_items
    WHERE order_id = NEW.id;
END)";

// Only a change of id or rowid can replace another row (UPDATE OR
// REPLACE).
inline constexpr const char *kCreatePeriodOrdersBeforeUpdate =
    R"(CREATE TRIGGER period_orders_before_update BEFORE UPDATE ON orders
WHEN NEW.id IS NOT OLD.id OR NEW.rowid IS NOT OLD.rowid
BEGIN
    DELETE FROM period_displaced_orders;
    INSERT INTO period_displaced_orders (row, id, status, total_price, created_at)
    SELECT rowid, id, status, total_price, created_at FROM orders
    WHERE (id = NEW.id OR rowid = NEW.rowid) AND rowid <> OLD.rowid;
END)";

inline constexpr const char *kCreatePeriodOrdersReplacedByUpdate =
    R"(CREATE TRIGGER period_orders_replaced_by_update AFTER UPDATE ON orders
WHEN (NEW.id IS NOT OLD.id OR NEW.rowid IS NOT OLD.rowid)
  AND EXISTS (SELECT 1 FROM period_displaced_orders)
BEGIN
    INSERT INTO period_order_moves (created_at, status, total_price, sign)
    SELECT d.created_at, d.status, d.total_price, -1 FROM period_displaced_orders AS d
    WHERE d.row = NEW.rowid OR NOT EXISTS (SELECT 1 FROM orders WHERE rowid = d.row);
    INSERT INTO period_lines_removed (created_at, name, quantity, line)
    SELECT d.created_at, i.product_name, i.quantity, i.rowid
    FROM period_displaced_orders AS d JOIN order_items AS i ON i.order_id = d.id
    WHERE d.status = 'completed'
      AND (d.row = NEW.rowid OR NOT EXISTS (SELECT 1 FROM orders WHERE rowid = d.row));
    DELETE FROM period_displaced_orders;
END)";

// A change of status, amount or time moves the order between totals.
inline constexpr const char *kCreatePeriodOrdersAfterUpdate =
    R"(CREATE TRIGGER period_orders_after_update AFTER UPDATE ON orders
WHEN OLD.status IS NOT NEW.status OR OLD.total_price IS NOT NEW.total_price
  OR OLD.created_at IS NOT NEW.created_at
BEGIN
    INSERT INTO period_order_moves (created_at, status, total_price, sign)
    VALUES (OLD.created_at, OLD.status, OLD.total_price, -1);
    INSERT INTO period_order_moves (created_at, status, total_price, sign)
    VALUES (NEW.created_at, NEW.status, NEW.total_price, 1);
END)";

// A change of status, time or id of a completed order, or to completed,
// moves its lines (those of its id) out of the product totals and in again.
inline constexpr const char *kCreatePeriodOrdersLinesUpdate =
    R"(CREATE TRIGGER period_orders_lines_update AFTER UPDATE ON orders
WHEN (OLD.status = 'completed' OR NEW.status = 'completed')
  AND (OLD.status IS NOT NEW.status OR OLD.created_at IS NOT NEW.created_at
       OR OLD.id IS NOT NEW.id)
BEGIN
    INSERT INTO period_lines_removed (created_at, name, quantity, line)
    SELECT OLD.created_at, product_name, quantity, rowid FROM order_items
    WHERE order_id = OLD.id AND OLD.status = 'completed';
    INSERT INTO period_lines_added (created_at, name, quantity, line)
    SELECT NEW.created_at, product_name, quantity, rowid FROM order_items
    WHERE order_id = NEW.id AND NEW.status = 'completed';
END)";

inline constexpr const char *kCreatePeriodOrdersAfterDelete =
    R"(CREATE TRIGGER period_orders_after_delete AFTER DELETE ON orders
BEGIN
    DELETE FROM period_displaced_orders WHERE row = OLD.rowid;
    INSERT INTO period_order_moves (created_at, status, total_price, sign)
    VALUES (OLD.created_at, OLD.status, OLD.total_price, -1);
    INSERT INTO period_lines_removed (created_at, name, quantity, line)
    SELECT OLD.created_at, product_name, quantity, rowid FROM order_items
    WHERE order_id = OLD.id AND OLD.status = 'completed';
END)";

// Order lines: each counts while its order (by id) is there and completed.
inline constexpr const char *kCreatePeriodLinesBeforeInsert =
    R"(CREATE TRIGGER period_lines_before_insert BEFORE INSERT ON order_items
WHEN EXISTS (SELECT 1 FROM order_items WHERE id = NEW.id OR rowid = NEW.rowid)
BEGIN
    INSERT OR REPLACE INTO period_displaced_lines (row, order_id, product_name, quantity)
    SELECT rowid, order_id, product_name, quantity FROM order_items
    WHERE id = NEW.id OR rowid = NEW.rowid;
END)";

inline constexpr const char *kCreatePeriodLinesReplaced =
    R"(CREATE TRIGGER period_lines_replaced AFTER INSERT ON order_items
WHEN EXISTS (SELECT 1 FROM period_displaced_lines)
BEGIN
    INSERT INTO period_lines_removed (created_at, name, quantity, line)
    SELECT o.created_at, d.product_name, d.quantity, d.row
    FROM period_displaced_lines AS d JOIN orders AS o ON o.id = d.order_id
    WHERE o.status = 'completed'
      AND (d.row = NEW.rowid OR NOT EXISTS (SELECT 1 FROM order_items WHERE rowid = d.row));
    DELETE FROM period_displaced_lines;
END)";

inline constexpr const char *kCreatePeriodLinesAfterInsert =
    R"(CREATE TRIGGER period_lines_after_insert AFTER INSERT ON order_items
BEGIN
    INSERT INTO period_lines_added (created_at, name, quantity, line)
    SELECT created_at, NEW.product_name, NEW.quantity, NEW.rowid FROM orders
    WHERE id = NEW.order_id AND status = 'completed';
END)";

inline constexpr const char *kCreatePeriodLinesBeforeUpdate =
    R"(CREATE TRIGGER period_lines_before_update BEFORE UPDATE ON order_items
BEGIN
    DELETE FROM period_displaced_lines;
    INSERT INTO period_displaced_lines (row, order_id, product_name, quantity)
    SELECT rowid, order_id, product_name, quantity FROM order_items
    WHERE (id = NEW.id OR rowid = NEW.rowid) AND rowid <> OLD.rowid;
END)";

inline constexpr const char *kCreatePeriodLinesAfterUpdate =
    R"(CREATE TRIGGER period_lines_after_update AFTER UPDATE ON order_items
WHEN OLD.order_id IS NOT NEW.order_id OR OLD.product_name IS NOT NEW.product_name
  OR OLD.quantity IS NOT NEW.quantity OR OLD.id IS NOT NEW.id OR OLD.rowid IS NOT NEW.rowid
BEGIN
    INSERT INTO period_lines_removed (created_at, name, quantity, line)
    SELECT o.created_at, d.product_name, d.quantity, d.row
    FROM period_displaced_lines AS d JOIN orders AS o ON o.id = d.order_id
    WHERE o.status = 'completed'
      AND (d.row = NEW.rowid OR NOT EXISTS (SELECT 1 FROM order_items WHERE rowid = d.row));
    DELETE FROM period_displaced_lines;
    INSERT INTO period_lines_removed (created_at, name, quantity, line)
    SELECT created_at, OLD.product_name, OLD.quantity, OLD.rowid FROM orders
    WHERE id = OLD.order_id AND status = 'completed'
      AND (OLD.order_id IS NOT NEW.order_id OR OLD.product_name IS NOT NEW.product_name
           OR OLD.quantity IS NOT NEW.quantity OR OLD.rowid IS NOT NEW.rowid);
    INSERT INTO period_lines_added (created_at, name, quantity, line)
    SELECT created_at, NEW.product_name, NEW.quantity, NEW.rowid FROM orders
    WHERE id = NEW.order_id AND status = 'completed'
      AND (OLD.order_id IS NOT NEW.order_id OR OLD.product_name IS NOT NEW.product_name
           OR OLD.quantity IS NOT NEW.quantity OR OLD.rowid IS NOT NEW.rowid);
END)";

inline constexpr const char *kCreatePeriodLinesAfterDelete =
    R"(CREATE TRIGGER period_lines_after_delete AFTER DELETE ON order_items
BEGIN
    DELETE FROM period_displaced_lines WHERE row = OLD.rowid;
    INSERT INTO period_lines_removed (created_at, name, quantity, line)
    SELECT created_at, OLD.product_name, OLD.quantity, OLD.rowid FROM orders
    WHERE id = OLD.order_id AND status = 'completed';
END)";

// Every object of the period totals, name and statement, in creation order
// (tables, then views, then triggers).
inline constexpr std::array<std::array<const char *, 2>, 25> kPeriodTotals = {{
    {"period_order_totals", kCreatePeriodOrderTotals},
    {"period_product_totals", kCreatePeriodProductTotals},
    {"period_displaced_orders", kCreatePeriodDisplacedOrders},
    {"period_displaced_lines", kCreatePeriodDisplacedLines},
    {"period_order_moves", kCreatePeriodOrderMoves},
    {"period_lines_added", kCreatePeriodLinesAdded},
    {"period_lines_removed", kCreatePeriodLinesRemoved},
    {"period_order_moves_apply", kCreatePeriodOrderMovesApply},
    {"period_lines_added_apply", kCreatePeriodLinesAddedApply},
    {"period_lines_removed_apply", kCreatePeriodLinesRemovedApply},
    {"period_orders_before_insert", kCreatePeriodOrdersBeforeInsert},
    {"period_orders_replaced", kCreatePeriodOrdersReplaced},
    {"period_orders_after_insert", kCreatePeriodOrdersAfterInsert},
    {"period_orders_completed_insert", kCreatePeriodOrdersCompletedInsert},
    {"period_orders_before_update", kCreatePeriodOrdersBeforeUpdate},
    {"period_orders_replaced_by_update", kCreatePeriodOrdersReplacedByUpdate},
    {"period_orders_after_update", kCreatePeriodOrdersAfterUpdate},
    {"period_orders_lines_update", kCreatePeriodOrdersLinesUpdate},
    {"period_orders_after_delete", kCreatePeriodOrdersAfterDelete},
    {"period_lines_before_insert", kCreatePeriodLinesBeforeInsert},
    {"period_lines_replaced", kCreatePeriodLinesReplaced},
    {"period_lines_after_insert", kCreatePeriodLinesAfterInsert},
    {"period_lines_before_update", kCreatePeriodLinesBeforeUpdate},
    {"period_lines_after_update", kCreatePeriodLinesAfterUpdate},
    {"period_lines_after_delete", kCreatePeriodLinesAfterDelete},
}};

// ---------------------------------------------------------------------------
// Tables owned by other services, each created by its service when absent.

// Staff accounts (AuthService).
inline constexpr const char *kCreateUsers = R"(CREATE TABLE IF NOT EXISTS users (
    id TEXT PRIMARY KEY,
    username TEXT UNIQUE NOT NULL,
    email TEXT UNIQUE NOT NULL,
    password_hash TEXT NOT NULL,
    role TEXT NOT NULL,
    restaurant_id TEXT,
    is_active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL
))";

// The kiosk's maintenance PIN (MaintenancePin): one row, the PIN's Argon2id
// hash only; the wrong PINs typed in a row since the last right one, and the
// end of the lock they caused, in milliseconds since the epoch (0: none).
inline constexpr const char *kCreateMaintenancePin = R"(CREATE TABLE IF NOT EXISTS maintenance_pin (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    pin_hash TEXT NOT NULL,
    failed_attempts INTEGER NOT NULL DEFAULT 0,
    locked_until INTEGER NOT NULL DEFAULT 0,
    changed_at TEXT NOT NULL
))";

// Audit entries (AuditService).
inline constexpr const char *kCreateAuditLog = R"(CREATE TABLE IF NOT EXISTS audit_log (
    id TEXT PRIMARY KEY,
    action TEXT NOT NULL,
    user_id TEXT NOT NULL,
    device_id TEXT NOT NULL,
    details TEXT NOT NULL,
    timestamp TEXT NOT NULL
))";

// ---------------------------------------------------------------------------
// Run in this order on every open, after the version handling: write-ahead
// log, a 30-second wait on a locked file, and full synchronisation: every
// commit reaches the disk before it returns, so an order the kiosk has
// acknowledged survives a power cut (with NORMAL the log is synced only at
// checkpoints, and a power cut could undo the last orders and hand their
// numbers of the day out again).
inline constexpr std::array<const char *, 3> kConnectionSettings = {
    "PRAGMA journal_mode=WAL",
    "PRAGMA busy_timeout=30000",
    "PRAGMA synchronous=FULL",
};

} // namespace velmo::schema
