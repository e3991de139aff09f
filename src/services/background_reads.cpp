#include "services/background_reads.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace {

// Past this many changed rows a whole read is made again rather than reading each here.
constexpr size_t kRowsReadHereAtMost = 500;

// The rows (in store order) with the changed ones as they are now.
std::shared_ptr<const std::vector<Producto>> withChanges(const std::vector<Producto>& rows,
                                                        const std::vector<std::pair<qint64, std::optional<Producto>>>& changes)
{
    auto out = std::make_shared<std::vector<Producto>>(rows);
    for (const auto& [storeId, now] : changes) {
        auto at = std::lower_bound(out->begin(), out->end(), storeId,
                                   [](const Producto& p, qint64 id) { return p.storeId.value_or(0) < id; });
        const bool held = at != out->end() && at->storeId == storeId;
        if (now && held)
            *at = *now;
        else if (now)
            out->insert(at, *now);
        else if (held)
            out->erase(at);
    }
    return out;
}

}  // namespace

QCoro::Task<void> BackgroundReads::runOnReader(QString file, std::function<void(Store&)> job)
{
    const auto work = [file, job, hook = m_readHook] {
        std::exception_ptr failure;
        try {
            job(*Store::openReader(file));
            if (hook)
                hook();
        } catch (...) {
            failure = std::current_exception();
        }
        return failure;
    };
    QFuture<std::exception_ptr> future = QtConcurrent::run(work);
    const std::exception_ptr failure = co_await future;
    if (failure)
        std::rethrow_exception(failure);
}

std::vector<Producto> BackgroundReads::allProductos()
{
    Store& s = m_db.store();
    // Stamps never repeat: an equal one means the same rows.
    const ReadStamp now = m_db.productosStamp();
    if (m_catalogue && m_catalogue->stamp == now)
        return *m_catalogue->rows;
    m_catalogue.reset();
    auto all = std::make_shared<const std::vector<Producto>>(s.productos().all());
    // Rows read inside a write transaction may still be rolled back.
    if (!s.inTransaction())
        m_catalogue = Catalogue{now, all};
    return *all;
}

void BackgroundReads::startWholeRead(const ReadStamp& at)
{
    const auto readAll = [file = m_db.store().filePath(), hook = m_readHook] {
        auto read = std::make_shared<WholeRead>();
        try {
            read->rows = std::make_shared<const std::vector<Producto>>(Store::openReader(file)->productos().all());
            if (hook)
                hook();
        } catch (...) {
            read->failure = std::current_exception();
        }
        return std::shared_ptr<const WholeRead>(std::move(read));
    };
    m_running = RunningRead{at, QtConcurrent::run(readAll)};
}

std::optional<BackgroundReads::Changes> BackgroundReads::changesBetween(const ReadStamp& from, const ReadStamp& to)
{
    if (from.store != to.store)
        return std::nullopt;
    Collection<Producto> productos = m_db.store().productos();
    const std::optional<std::vector<qint64>> changed = productos.changedSince(from.version);
    if (!changed || changed->size() > kRowsReadHereAtMost)
        return std::nullopt;
    Changes out;
    out.reserve(changed->size());
    for (const qint64 storeId : *changed)
        out.emplace_back(storeId, productos.get(storeId));
    return out;
}

QCoro::Task<std::vector<Producto>> BackgroundReads::loadAllProductos()
{
    if (m_db.store().inTransaction())
        co_return allProductos();
    // The rows in hand, as the products stood at `at` (the rows written since are all read again).
    Rows rows;
    ReadStamp at;
    for (;;) {
        const ReadStamp now = m_db.productosStamp();
        if (rows && at == now)
            break;
        if (m_catalogue && m_catalogue->stamp == now) {
            rows = m_catalogue->rows;
            at = now;
            break;
        }
        std::optional<Changes> changes;
        if (rows)
            changes = changesBetween(at, now);
        if (changes) {
            QFuture<Rows> applying = QtConcurrent::run([rows, changes = std::move(*changes)] { return withChanges(*rows, changes); });
            rows = co_await applying;
            at = now;
            continue;
        }
        // A first read joins one of this store already running (what was written since it started
        // is applied once it lands); a read made again starts from now.
        if (!m_running || m_running->stamp.store != now.store || (rows && m_running->stamp != now))
            startWholeRead(now);
        const RunningRead running = *m_running;
        // (Named: g++ 12 destroys a temporary in a co_await twice.)
        QFuture<std::shared_ptr<const WholeRead>> future = running.future;
        const std::shared_ptr<const WholeRead> read = co_await future;
        if (m_running && m_running->stamp == running.stamp)
            m_running.reset();
        if (read->failure)
            std::rethrow_exception(read->failure);
        rows = read->rows;
        at = running.stamp;
    }
    if (!m_catalogue || m_catalogue->stamp != at)
        m_catalogue = Catalogue{at, rows};
    // The caller's own copy is made on a worker too: a big catalogue takes a long turn to copy.
    QFuture<std::shared_ptr<std::vector<Producto>>> copying =
        QtConcurrent::run([rows] { return std::make_shared<std::vector<Producto>>(*rows); });
    const std::shared_ptr<std::vector<Producto>> copy = co_await copying;
    co_return std::move(*copy);
}

void BackgroundReads::forget()
{
    m_catalogue.reset();
    m_running.reset();
}

void BackgroundReads::finishForTest()
{
    if (m_running)
        m_running->future.waitForFinished();
}
