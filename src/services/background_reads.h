#pragma once

#include "models/producto.h"
#include "models/store.h"
#include "services/database_service.h"

#include <QCoroTask>
#include <QFuture>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The reads of the open store that run on workers, each with a read-only connection of its own,
// and the whole read of the products that callers share. A read that lands after a write to
// what it read is read again, or has the write applied; it is never handed back as it was read.
class BackgroundReads {
public:
    explicit BackgroundReads(DatabaseService& db) : m_db(db) {}

    // Runs job on a worker with a reader of the file, while the event loop turns; rethrows what
    // it throws.
    QCoro::Task<void> runOnReader(QString file, std::function<void(Store&)> job);

    // `read` on a worker, again until nothing changed `stamp` while it read.
    template <typename R>
    QCoro::Task<R> readFollowingWrites(std::function<ReadStamp()> stamp, std::function<R(Store&)> read);

    // Every product in store order, read here or taken from the shared read.
    std::vector<Producto> allProductos();
    // The same, read on a worker: calls while one read runs share it; rows written while it read
    // are read again here (a few) or the whole read is made again.
    QCoro::Task<std::vector<Producto>> loadAllProductos();

    // The store closed: nothing read from it is kept.
    void forget();
    // Tests: waits for the whole read still running (before the files go).
    void finishForTest();
    // Tests: runs on the worker thread of a read, once it has read.
    void setReadHook(std::function<void()> hook) { m_readHook = std::move(hook); }

private:
    using Rows = std::shared_ptr<const std::vector<Producto>>;
    // The rows changed between two stamps of the same store, each as it is now (none: removed);
    // none when that is not known or too many changed.
    using Changes = std::vector<std::pair<qint64, std::optional<Producto>>>;
    std::optional<Changes> changesBetween(const ReadStamp& from, const ReadStamp& to);
    struct WholeRead {
        Rows rows;
        std::exception_ptr failure;
    };
    void startWholeRead(const ReadStamp& at);

    DatabaseService& m_db;
    std::function<void()> m_readHook;
    struct Catalogue {
        ReadStamp stamp;
        Rows rows;
    };
    std::optional<Catalogue> m_catalogue;  // the last whole read, as the products stood at its stamp
    struct RunningRead {
        ReadStamp stamp;  // taken when it started
        QFuture<std::shared_ptr<const WholeRead>> future;
    };
    std::optional<RunningRead> m_running;
};

template <typename R>
QCoro::Task<R> BackgroundReads::readFollowingWrites(std::function<ReadStamp()> stamp, std::function<R(Store&)> read)
{
    // Inside a write transaction, whose rows no other connection sees, it reads on this thread.
    if (m_db.store().inTransaction())
        co_return read(m_db.store());
    for (;;) {
        const ReadStamp before = stamp();
        auto out = std::make_shared<std::optional<R>>();
        QCoro::Task<void> job = runOnReader(m_db.store().filePath(), [out, read](Store& reader) { *out = read(reader); });
        co_await std::move(job);
        if (stamp() == before)
            co_return std::move(**out);
    }
}
