#pragma once

#include <cstddef>

namespace automerge::storage {

// Runs job(0) to job(count - 1), each exactly once, on the calling thread and on up to three
// helper threads shared by the whole process, and returns when every one has run. The jobs must
// not depend on each other; job(0) runs on the calling thread, the others wherever a thread is
// free. The caller runs jobs too, so it never waits on helpers that are busy with another
// caller's work. An exception thrown by a job is
// rethrown here once every job has stopped.
//
// The helpers start on the first call that has more than one job and then sleep between calls;
// each holds only its stack and what its jobs keep thread-local (a deflate stream). Work worth
// less than a thread's wake-up (tens of microseconds) belongs on the calling thread instead.
void run_on_helpers(size_t count, void (*job)(void* context, size_t index), void* context);

template<typename Job>
void run_on_helpers(size_t count, Job& job)
{
    run_on_helpers(count, [](void* context, size_t index) { (*static_cast<Job*>(context))(index); }, &job);
}

}
