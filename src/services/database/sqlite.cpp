/*
 * Wraps SQLite's C interface in owning C++ objects and turns its result codes into DatabaseError.
 * A Connection holds the open handle through a shared ConnectionState; prepare() hands out a
 * Statement holding a share of the same state, which is bound, stepped and read, and on release
 * goes back to a cache keyed by its SQL text. Parameters are numbered from 1 and result columns
 * from 0. A Transaction issues BEGIN on construction and rolls back on destruction unless commit()
 * succeeded.
 */
#include "services/database/sqlite.h"

#include "platform/diagnostics.h"

#include <QHash>
#include <limits>
#include <utility>

namespace velmo::sql {

namespace detail {

// The open handle and the released statements waiting for reuse. Shared by
// the connection and its live statements, so the handle outlives both.
struct ConnectionState
{
    sqlite3 *db = nullptr;
    QString path;
    // Holds idle statements only, at most one per exact SQL text; a statement in use is not in
    // here.
    QHash<QString, sqlite3_stmt *> cache;

    // Runs when the last share goes, be it the connection's or a live statement's. The cached
    // statements are finalized before the handle is closed, because an unfinalized statement would
    // keep SQLite from really closing it.
    ~ConnectionState()
    {
        for (sqlite3_stmt *stmt : std::as_const(cache))
            sqlite3_finalize(stmt);
        cache.clear();
        if (db)
            sqlite3_close_v2(db);
    }
};

} // namespace detail

namespace {

// The handle's text describes its most recent call, so it must be read before anything else is run
// on that handle. Without a handle only the generic text for rc is available.
QString errorMessage(sqlite3 *db, int rc)
{
    if (db)
        return QString::fromUtf8(sqlite3_errmsg(db));
    return QString::fromUtf8(sqlite3_errstr(rc));
}

// rc is used only when there is no handle; otherwise the handle's extended code says more, such as
// which kind of constraint failed.
[[noreturn]] void fail(sqlite3 *db, int rc)
{
    throw DatabaseError(db ? sqlite3_extended_errcode(db) : rc, errorMessage(db, rc));
}

} // namespace

// ---------------------------------------------------------------------------
// DatabaseError

DatabaseError::DatabaseError(int code, const QString &message)
    : std::runtime_error(message.toStdString()), m_code(code), m_message(message)
{
}

// ---------------------------------------------------------------------------
// Statement

Statement::Statement(std::shared_ptr<detail::ConnectionState> state, sqlite3_stmt *stmt,
                     QString sql)
    : m_state(std::move(state)), m_stmt(stmt), m_sql(std::move(sql))
{
}

// The source is left with a null statement, which makes its own release() do nothing, so the
// handle is returned once only.
Statement::Statement(Statement &&other) noexcept
    : m_state(std::move(other.m_state)), m_stmt(std::exchange(other.m_stmt, nullptr)),
      m_sql(std::move(other.m_sql))
{
}

Statement &Statement::operator=(Statement &&other) noexcept
{
    if (this != &other) {
        // The statement held so far goes back to its own connection's cache before its members are
        // overwritten; otherwise it would leak.
        release();
        m_state = std::move(other.m_state);
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_sql = std::move(other.m_sql);
    }
    return *this;
}

Statement::~Statement()
{
    release();
}

// Reset ends a read still in progress, and clearing the bindings keeps old values from reaching
// the next user of the cached statement. The reset's result is ignored because it only repeats an
// error that step() already threw.
void Statement::release() noexcept
{
    if (!m_stmt)
        return;
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    // When two statements of the same text were live, the first one released is cached and the
    // second is finalized here.
    if (m_state && m_state->db && !m_state->cache.contains(m_sql)) {
        m_state->cache.insert(m_sql, m_stmt);
    } else {
        sqlite3_finalize(m_stmt);
    }
    m_stmt = nullptr;
    // Dropped last: this may be the final share of a closed connection, and then the cache, with
    // the statement just put in it, is destroyed here.
    m_state.reset();
}

void Statement::check(int rc) const
{
    if (rc != SQLITE_OK)
        fail(sqlite3_db_handle(m_stmt), rc);
}

// A null QString is stored as empty text, not as NULL; use bindNull() for NULL. SQLITE_TRANSIENT
// makes SQLite copy the bytes, which is needed because the local buffer dies on return.
Statement &Statement::bind(int index, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    const char *data = utf8.constData();
    check(sqlite3_bind_text64(m_stmt, index, data ? data : "", sqlite3_uint64(utf8.size()),
                              SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

// Without this overload a string literal would convert to bool and be stored as 1. A null pointer
// becomes NULL.
Statement &Statement::bind(int index, const char *utf8)
{
    if (!utf8)
        return bindNull(index);
    return bind(index, QString::fromUtf8(utf8));
}

Statement &Statement::bind(int index, qint64 value)
{
    check(sqlite3_bind_int64(m_stmt, index, value));
    return *this;
}

Statement &Statement::bind(int index, int value)
{
    return bind(index, qint64(value));
}

Statement &Statement::bind(int index, double value)
{
    check(sqlite3_bind_double(m_stmt, index, value));
    return *this;
}

Statement &Statement::bind(int index, bool value)
{
    return bind(index, qint64(value ? 1 : 0));
}

Statement &Statement::bind(int index, const QByteArray &blob)
{
    check(sqlite3_bind_blob64(m_stmt, index, blob.constData(), sqlite3_uint64(blob.size()),
                              SQLITE_TRANSIENT));
    return *this;
}

Statement &Statement::bind(int index, std::nullptr_t)
{
    return bindNull(index);
}

Statement &Statement::bindNull(int index)
{
    check(sqlite3_bind_null(m_stmt, index));
    return *this;
}

// Picks the overload from the variant's runtime type. In Qt 6 a variant holding a null QString is
// not itself null, so it is bound as empty text; pass an invalid QVariant to get NULL.
Statement &Statement::bind(int index, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return bindNull(index);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return bind(index, value.toBool());
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return bind(index, value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong v = value.toULongLong();
        // SQLite integers are signed 64-bit: 9223372036854775807 still fits, while one more would
        // wrap to a negative number, so it is refused.
        if (v > qulonglong(std::numeric_limits<qint64>::max()))
            throw DatabaseError(SQLITE_MISMATCH,
                                QStringLiteral("Integer too large for parameter %1").arg(index));
        return bind(index, qint64(v));
    }
    case QMetaType::Float:
    case QMetaType::Double:
        return bind(index, value.toDouble());
    case QMetaType::QString:
        return bind(index, value.toString());
    case QMetaType::QByteArray:
        return bind(index, value.toByteArray());
    // Types with no direct SQLite form, such as QDateTime, must be converted by the caller.
    default:
        throw DatabaseError(SQLITE_MISMATCH, QStringLiteral("Cannot bind a value of type %1 "
                                                            "to parameter %2")
                                                 .arg(QString::fromLatin1(value.typeName()))
                                                 .arg(index));
    }
}

// The value at position 0 goes to parameter 1. A list that is too short leaves the remaining
// parameters as they were; one that is too long throws SQLITE_RANGE.
Statement &Statement::bindAll(const QVariantList &values)
{
    for (qsizetype i = 0; i < values.size(); ++i)
        bind(int(i + 1), values.at(i));
    return *this;
}

int Statement::parameterCount() const
{
    return sqlite3_bind_parameter_count(m_stmt);
}

// True means a row is ready for the column readers, false that the statement has finished.
bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail(sqlite3_db_handle(m_stmt), rc);
}

// Steps to the end and discards the rows, so that the statement completes instead of staying open
// on its first row.
void Statement::run()
{
    while (step()) {
    }
}

// Needed before binding new values to a statement that has been stepped. The old bindings survive
// it.
void Statement::reset()
{
    // The result of reset repeats the failure of the last step, which has
    // already been thrown.
    sqlite3_reset(m_stmt);
}

void Statement::clearBindings()
{
    sqlite3_clear_bindings(m_stmt);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QString Statement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
}

int Statement::columnType(int column) const
{
    return sqlite3_column_type(m_stmt, column);
}

bool Statement::isNull(int column) const
{
    return columnType(column) == SQLITE_NULL;
}

qint64 Statement::columnInt64(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

int Statement::columnInt(int column) const
{
    return sqlite3_column_int(m_stmt, column);
}

double Statement::columnDouble(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

QString Statement::columnText(int column) const
{
    // The text is fetched before its size, since the fetch may convert the value and change its
    // byte count. NULL gives a null QString.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    const int bytes = sqlite3_column_bytes(m_stmt, column);
    return text ? QString::fromUtf8(text, bytes) : QString();
}

// The view points into SQLite's own memory: it is valid only until the next step, reset or
// release, or a conversion of the same column. Copy it to keep it longer.
QByteArrayView Statement::columnUtf8(int column) const
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    return text ? QByteArrayView(text, sqlite3_column_bytes(m_stmt, column)) : QByteArrayView();
}

// SQLite returns a null pointer for a zero-length blob too, so it reads the same as NULL here;
// isNull() tells them apart.
QByteArray Statement::columnBlob(int column) const
{
    const void *data = sqlite3_column_blob(m_stmt, column);
    const int bytes = sqlite3_column_bytes(m_stmt, column);
    return data ? QByteArray(static_cast<const char *>(data), bytes) : QByteArray();
}

// Follows the type of the value in the current row, not the column's declared type, so a boolean
// stored as 1 comes back as the integer 1.
QVariant Statement::columnValue(int column) const
{
    switch (columnType(column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(columnInt64(column)));
    case SQLITE_FLOAT:
        return QVariant(columnDouble(column));
    case SQLITE_TEXT:
        return QVariant(columnText(column));
    case SQLITE_BLOB:
        return QVariant(columnBlob(column));
    default:
        return QVariant();
    }
}

// When two result columns share a name, as in a join, the later one replaces the earlier; give
// them aliases.
QVariantMap Statement::row() const
{
    QVariantMap map;
    const int count = columnCount();
    for (int i = 0; i < count; ++i)
        map.insert(columnName(i), columnValue(i));
    return map;
}

// ---------------------------------------------------------------------------
// Connection

Connection::Connection(const QString &path, int flags)
{
    open(path, flags);
}

Connection::~Connection() = default;

void Connection::open(const QString &path, int flags)
{
    // The old connection is given up first, so a failed open leaves this object closed.
    close();
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually supplies a handle even when opening fails. Its code and message are read
        // before it is closed, since they vanish with it.
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        const QString message = errorMessage(db, rc);
        sqlite3_close_v2(db);
        throw DatabaseError(code, QStringLiteral("%1: %2").arg(message, path));
    }
    // From here on result codes carry the detail, for example 2067 (SQLITE_CONSTRAINT_UNIQUE)
    // instead of plain 19. exec() throws its result code as it is and depends on this.
    sqlite3_extended_result_codes(db, 1);
    auto state = std::make_shared<detail::ConnectionState>();
    state->db = db;
    state->path = path;
    m_state = std::move(state);
}

// Gives up only the connection's share. Statements still alive keep the file open until the last
// of them is released.
void Connection::close()
{
    m_state.reset();
}

bool Connection::isOpen() const
{
    return m_state && m_state->db;
}

QString Connection::path() const
{
    return m_state ? m_state->path : QString();
}

sqlite3 *Connection::handle() const
{
    return m_state ? m_state->db : nullptr;
}

sqlite3 *Connection::checkedHandle() const
{
    if (!isOpen())
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("The database connection is not open"));
    return m_state->db;
}

// Accepts several statements separated by semicolons and ignores their rows. It stops at the first
// failure; outside a transaction, the statements before it stay applied.
void Connection::exec(const QString &sql)
{
    sqlite3 *db = checkedHandle();
    char *message = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        const QString text =
            message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errstr(rc));
        // SQLite allocated this text, so it is freed here, after the copy and before the throw.
        sqlite3_free(message);
        throw DatabaseError(rc, text);
    }
}

Statement Connection::prepare(const QString &sql)
{
    sqlite3 *db = checkedHandle();
    // Taking the statement out of the cache gives it a single user: a second prepare() of the same
    // text compiles another one.
    if (sqlite3_stmt *cached = m_state->cache.take(sql))
        return Statement(m_state, cached, sql);

    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        fail(db, rc);
    }
    // Empty text or a lone comment compiles without error but yields no statement. Only the first
    // statement of the text is compiled; what follows it is ignored.
    if (!stmt)
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("No statement in \"%1\"").arg(sql));
    return Statement(m_state, stmt, sql);
}

int Connection::userVersion()
{
    Statement statement = prepare(QStringLiteral("PRAGMA user_version"));
    return statement.step() ? statement.columnInt(0) : 0;
}

void Connection::setUserVersion(int version)
{
    // PRAGMA takes no parameters; the value is an integer formatted here.
    exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

int Connection::changes() const
{
    return sqlite3_changes(checkedHandle());
}

qint64 Connection::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(checkedHandle());
}

// SQLite leaves autocommit mode between BEGIN and COMMIT or ROLLBACK, whoever issued them.
bool Connection::inTransaction() const
{
    return isOpen() && sqlite3_get_autocommit(m_state->db) == 0;
}

QString Connection::lastError() const
{
    return isOpen() ? QString::fromUtf8(sqlite3_errmsg(m_state->db)) : QString();
}

int Connection::lastErrorCode() const
{
    return isOpen() ? sqlite3_extended_errcode(m_state->db) : SQLITE_OK;
}

// ---------------------------------------------------------------------------
// Transaction

Transaction::Transaction(Connection &connection, Mode mode) : m_connection(connection)
{
    // Deferred takes no lock until the first access, Immediate claims the write lock at once, so a
    // busy file shows up here rather than midway. Transactions do not nest: BEGIN inside an open
    // one throws.
    switch (mode) {
    case Mode::Deferred:
        m_connection.exec(QStringLiteral("BEGIN"));
        break;
    case Mode::Immediate:
        m_connection.exec(QStringLiteral("BEGIN IMMEDIATE"));
        break;
    case Mode::Exclusive:
        m_connection.exec(QStringLiteral("BEGIN EXCLUSIVE"));
        break;
    }
    m_active = true;
}

Transaction::~Transaction()
{
    if (!m_active)
        return;
    // An exception leaving a destructor would end the program, so a failed rollback is only
    // logged.
    try {
        rollback();
    } catch (const DatabaseError &error) {
        qCWarning(lcDatabase) << "Rollback failed:" << error.message();
    }
}

void Transaction::commit()
{
    // If COMMIT throws, for example on a busy file, the transaction still counts as active, so the
    // destructor rolls it back.
    m_connection.exec(QStringLiteral("COMMIT"));
    m_active = false;
}

void Transaction::rollback()
{
    if (!m_active)
        return;
    // Cleared first, so that the destructor does not try again after a failing ROLLBACK.
    m_active = false;
    // A failed statement may already have ended the transaction.
    if (m_connection.inTransaction())
        m_connection.exec(QStringLiteral("ROLLBACK"));
}

} // namespace velmo::sql
