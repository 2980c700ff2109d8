/*
 * Stands in for a secret source whose answer waits until the test calls release, so a test can see
 * that a request is pending and has not yet returned. source() returns a callable sharing State
 * with this object: it sets asked and wakes waiters, then waits for released before setting
 * answered and returning the stored answer. wait_until_asked, answered and release read or set the
 * same flags under the one mutex, with changed as the single condition variable for both
 * directions.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "src/sync/DeviceKey.h"

namespace vexa::sync::test {

// A secret source that holds its answer back until released, as the desktop's secret portal does
// while it asks the user. The source may outlive this object's scope: its state is shared.
class HeldSecret {
public:
    explicit HeldSecret(kaso::ErrorOr<std::vector<uint8_t>> answer)
        : m_state(std::make_shared<State>(std::move(answer)))
    {
    }

    SecretSource source() const
    {
        return [state = m_state](std::string_view) {
            std::unique_lock lock(state->mutex);
            state->asked = true;
            state->changed.notify_all();
            // Gives up after ten seconds even if never released, and then still returns the stored
            // answer.
            state->changed.wait_for(lock, std::chrono::seconds(10), [&] { return state->released; });
            state->answered = true;
            return state->answer;
        };
    }

    bool wait_until_asked(std::chrono::milliseconds timeout) const
    {
        std::unique_lock lock(m_state->mutex);
        return m_state->changed.wait_for(lock, timeout, [&] { return m_state->asked; });
    }
    bool answered() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->answered;
    }
    void release() const
    {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->released = true;
        }
        m_state->changed.notify_all();
    }

private:
    struct State {
        explicit State(kaso::ErrorOr<std::vector<uint8_t>> answer)
            : answer(std::move(answer))
        {
        }
        std::mutex mutex;
        std::condition_variable changed;
        bool asked { false };
        bool released { false };
        bool answered { false };
        kaso::ErrorOr<std::vector<uint8_t>> answer;
    };
    std::shared_ptr<State> m_state;
};

}
