#include "automerge/storage/HelperThreads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace automerge::storage {

namespace {

// The jobs of one call, on the caller's stack. Threads take indices from `next` until it passes
// `count`; `helpers_inside` counts the helpers that may still touch the batch, so the caller
// returns only once none does.
struct Batch {
    size_t count { 0 };
    void (*job)(void*, size_t) { nullptr };
    void* context { nullptr };
    std::atomic<size_t> next { 0 };
    size_t helpers_inside { 0 };   // protected by Pool::m_lock
    std::exception_ptr error;      // protected by Pool::m_lock
};

class Pool {
public:
    static Pool& instance()
    {
        // Never destroyed: a save may run while the process exits, and the helpers only sleep.
        static Pool* pool = new Pool;
        return *pool;
    }

    void run(Batch& batch)
    {
        // The first job is the caller's: it is often the one that reads what the caller has
        // just made, still in this core's caches.
        batch.next.store(1, std::memory_order_relaxed);
        {
            std::lock_guard guard(m_lock);
            m_batches.push_back(&batch);
        }
        m_wake.notify_all();
        run_job(batch, 0);
        work_on(batch);
        std::unique_lock lock(m_lock);
        std::erase(m_batches, &batch);
        m_left.wait(lock, [&] { return batch.helpers_inside == 0; });
        if (batch.error)
            std::rethrow_exception(batch.error);
    }

private:
    Pool()
    {
        unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        unsigned helpers = std::min(3u, cores - 1);
        // Without helpers (a process out of threads) every job runs on its caller.
        try {
            for (unsigned i = 0; i < helpers; ++i)
                std::thread([this] { serve(); }).detach();
        } catch (std::system_error const&) {
        }
    }

    // Runs jobs of `batch` until none is left to take.
    void work_on(Batch& batch)
    {
        for (;;) {
            size_t index = batch.next.fetch_add(1, std::memory_order_relaxed);
            if (index >= batch.count)
                return;
            run_job(batch, index);
        }
    }

    // Runs one job; records the first failure.
    void run_job(Batch& batch, size_t index)
    {
        try {
            batch.job(batch.context, index);
        } catch (...) {
            std::lock_guard guard(m_lock);
            if (!batch.error)
                batch.error = std::current_exception();
            // The rest of the jobs are skipped: the call fails as a whole.
            batch.next.store(batch.count, std::memory_order_relaxed);
        }
    }

    void serve()
    {
        std::unique_lock lock(m_lock);
        for (;;) {
            m_wake.wait(lock, [&] { return !m_batches.empty(); });
            Batch& batch = *m_batches.front();
            ++batch.helpers_inside;
            lock.unlock();
            work_on(batch);
            lock.lock();
            std::erase(m_batches, &batch);
            if (--batch.helpers_inside == 0)
                m_left.notify_all();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake; // a batch was queued
    std::condition_variable m_left; // a helper left a batch
    std::vector<Batch*> m_batches;  // protected by m_lock; those with jobs maybe left to take
};

}

void run_on_helpers(size_t count, void (*job)(void* context, size_t index), void* context)
{
    if (count == 0)
        return;
    if (count == 1) {
        job(context, 0);
        return;
    }
    Batch batch;
    batch.count = count;
    batch.job = job;
    batch.context = context;
    Pool::instance().run(batch);
}

}
