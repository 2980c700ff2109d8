/*
 * Starts two detached worker threads over bounded queues: "vexa-stream" serves ResolveStream
 * requests and "vexa-fetch" serves every other request, and both post into one shared result
 * queue. The handle keeps the sending ends of both request queues and the receiving end of the
 * result queue. submit routes each request to its queue without waiting, and drain_results
 * collects waiting results in batches.
 */
#include "src/app/FetchWorker.h"

#include <pthread.h>
#include <system_error>
#include <thread>

#include "kaso/platform/Log.h"

namespace vexa {

FetchWorker FetchWorker::start() { return start(FetchWorkerEnvironment::standard()); }

namespace {

// Starts a detached thread named `name` running `body` over the two queue ends; logs a thread
// that cannot start, whose ends then go with it.
template<typename Body>
void start_thread(char const* name, Body body, kaso::Receiver<WorkerRequest> requests, kaso::Sender<WorkerMessage> results,
    FetchWorkerEnvironment environment)
{
    try {
        std::thread thread([name, body, requests = std::move(requests), results = std::move(results),
                               environment = std::move(environment)]() mutable {
            // Names the thread so that system tools can tell the two workers apart.
            pthread_setname_np(pthread_self(), name);
            body(std::move(requests), std::move(results), std::move(environment));
        });
        thread.detach();
    } catch (std::system_error const& error) {
        kaso::log::target("vexa::api")->error("failed to spawn the {} worker thread: {}", name, error.what());
    }
}

}

FetchWorker FetchWorker::start(FetchWorkerEnvironment environment)
{
    auto [request_sender, request_receiver] = kaso::bounded_queue<WorkerRequest>(request_capacity);
    // Two request queues of 32 each, so stream resolution never waits behind fetch requests; one
    // result queue of 128 is shared by both threads.
    auto [stream_sender, stream_receiver] = kaso::bounded_queue<WorkerRequest>(request_capacity);
    auto [result_sender, result_receiver] = kaso::bounded_queue<WorkerMessage>(result_capacity);
    // The stream thread gets copies of the result sender and the environment, and the fetch thread
    // then receives the originals by move; this order is required.
    start_thread("vexa-stream", run_stream_worker, std::move(stream_receiver), result_sender, environment);
    start_thread("vexa-fetch", run_fetch_worker, std::move(request_receiver), std::move(result_sender), std::move(environment));
    return FetchWorker(std::move(request_sender), std::move(stream_sender), std::move(result_receiver));
}

bool FetchWorker::submit(WorkerRequest const& request)
{
    auto& queue = request.kind == WorkerRequest::Kind::ResolveStream ? m_streams : m_requests;
    return queue.try_send(request) == kaso::SendResult::Sent;
}

std::vector<WorkerMessage> FetchWorker::drain_results()
{
    std::vector<WorkerMessage> messages;
    // Each call takes at most drain_batch messages. With 40 waiting, this call returns 32 and the
    // next returns the remaining 8.
    while (messages.size() < drain_batch) {
        auto message = m_results.try_receive();
        if (!message)
            break;
        messages.push_back(std::move(*message));
    }
    return messages;
}

}
