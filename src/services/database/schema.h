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

// Part of the file format; nothing reads or writes it yet.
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
inline constexpr const char *kCreateOrders = R"(CREATE TABLE orders (
    id TEXT PRIMARY KEY,
    restaurant_id TEXT NOT NULL,
    total_price REAL NOT NULL,
    status TEXT NOT NULL,
    kiosk_id TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    number INTEGER
))";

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

// The last short number given on each day (local date, "yyyy-MM-dd"). Kept
// apart from the orders so that a number is never given twice on a day, even
// after its order was deleted or the program restarted.
// The menu reads a category's products at every touch on a category: an
// index keeps that quick with thousands of products.
inline constexpr const char *kCreateProductsCategoryIndex =
    "CREATE INDEX IF NOT EXISTS products_category_id ON products (category_id)";

inline constexpr const char *kCreateOrderNumbers = R"(CREATE TABLE IF NOT EXISTS order_numbers (
    day TEXT PRIMARY KEY,
    last_number INTEGER NOT NULL
))";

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
// log, a 30-second wait on a locked file, normal synchronisation.
inline constexpr std::array<const char *, 3> kConnectionSettings = {
    "PRAGMA journal_mode=WAL",
    "PRAGMA busy_timeout=30000",
    "PRAGMA synchronous=NORMAL",
};

} // namespace velmo::schema
