#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>

// A thin RAII layer over the SQLite C interface: one connection, prepared
// statements with bound parameters, and transactions that roll back unless
// committed. Every failure throws DatabaseError.

namespace velmo::sql {

// A failure reported by SQLite (or by this layer around it). `code()` is the
// primary result code (SQLITE_CONSTRAINT, SQLITE_BUSY...), `extendedCode()`
// the extended one (SQLITE_CONSTRAINT_UNIQUE...).
class DatabaseError : public std::runtime_error
{
public:
    DatabaseError(int code, const QString &message);

    int code() const { return m_code & 0xff; }
    int extendedCode() const { return m_code; }
    QString message() const { return m_message; }

private:
    int m_code;
    QString m_message;
};

namespace detail {
struct ConnectionState;
}

// One prepared statement. Parameters are numbered from 1, as in SQLite.
// Obtained from Connection::prepare(); when it goes out of scope it is reset,
// its bindings cleared, and it is handed back to its connection for reuse.
class Statement
{
public:
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    ~Statement();

    // A QString is always bound as text (a null QString as the empty text);
    // NULL is bound only by bindNull() or a null QVariant.
    Statement &bind(int index, const QString &value);
    Statement &bind(int index, const char *utf8); // text, never a boolean
    Statement &bind(int index, qint64 value);
    Statement &bind(int index, int value);
    Statement &bind(int index, double value);
    Statement &bind(int index, bool value); // 1 or 0
    Statement &bind(int index, const QByteArray &blob);
    Statement &bind(int index, std::nullptr_t);
    Statement &bindNull(int index);
    // Null or invalid → NULL; bool → 1/0; integral types → INTEGER;
    // floating types → REAL; QString → TEXT; QByteArray → BLOB. Any other
    // type throws DatabaseError (SQLITE_MISMATCH).
    Statement &bind(int index, const QVariant &value);
    // Binds values[i] to parameter i + 1.
    Statement &bindAll(const QVariantList &values);
    int parameterCount() const;

    // Advances to the next row: true when a row is available, false when the
    // statement has completed.
    bool step();
    // Steps until completion, ignoring any rows.
    void run();
    // Back to the start, keeping the bindings.
    void reset();
    void clearBindings();

    int columnCount() const;
    QString columnName(int column) const;
    int columnType(int column) const; // SQLITE_INTEGER, SQLITE_FLOAT, ...
    bool isNull(int column) const;
    qint64 columnInt64(int column) const;
    int columnInt(int column) const;
    double columnDouble(int column) const;
    QString columnText(int column) const;
    // The text of a column as its UTF-8 bytes, without a copy: valid until
    // the next step, reset or column read of another type.
    QByteArrayView columnUtf8(int column) const;
    QByteArray columnBlob(int column) const;
    // By storage class: INTEGER → qlonglong, REAL → double, TEXT → QString,
    // BLOB → QByteArray, NULL → a null QVariant.
    QVariant columnValue(int column) const;
    // The current row as column name → columnValue().
    QVariantMap row() const;

    QString sql() const { return m_sql; }

private:
    friend class Connection;
    Statement(std::shared_ptr<detail::ConnectionState> state, sqlite3_stmt *stmt, QString sql);
    void check(int rc) const;
    void release() noexcept;

    std::shared_ptr<detail::ConnectionState> m_state;
    sqlite3_stmt *m_stmt = nullptr;
    QString m_sql;
};

// One connection to a database file. Not copyable; movable.
class Connection
{
public:
    Connection() = default;
    // Opens at once; see open().
    explicit Connection(const QString &path,
                        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    Connection(Connection &&) noexcept = default;
    Connection &operator=(Connection &&) noexcept = default;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    ~Connection();

    // Opens `path` with SQLite open flags (SQLITE_OPEN_*), closing any file
    // opened before. Throws DatabaseError when the file cannot be opened.
    void open(const QString &path, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // Closes the connection. Statements still alive keep the file open until
    // they are destroyed.
    void close();
    bool isOpen() const;
    QString path() const;

    // Runs one or more statements that take no parameters (schema, pragmas).
    void exec(const QString &sql);
    // Compiles the first statement of `sql`. Statements are kept per SQL text
    // once released, so preparing the same text again reuses the compiled
    // form.
    Statement prepare(const QString &sql);

    int userVersion();
    void setUserVersion(int version);

    int changes() const;
    qint64 lastInsertRowId() const;
    bool inTransaction() const;

    // SQLite's description and extended code of the most recent failure.
    QString lastError() const;
    int lastErrorCode() const;

    sqlite3 *handle() const;

private:
    sqlite3 *checkedHandle() const;

    std::shared_ptr<detail::ConnectionState> m_state;
};

// A transaction on a connection for the lifetime of this object: begun by the
// constructor, rolled back by the destructor unless commit() succeeded.
class Transaction
{
public:
    enum class Mode { Deferred, Immediate, Exclusive };

    explicit Transaction(Connection &connection, Mode mode = Mode::Deferred);
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    ~Transaction();

    void commit();
    void rollback();
    bool isActive() const { return m_active; }

private:
    Connection &m_connection;
    bool m_active = false;
};

} // namespace velmo::sql
