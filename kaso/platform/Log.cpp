/*
 * Routes every named spdlog logger through one shared stderr colour sink, so all output lands on
 * one stream in one format. `install` makes the default logger and sets the pattern and level.
 * `target` hands out a named logger, made on first use. `flush` flushes every registered logger. A
 * mutex serialises `install` and `target`.
 */
#include "kaso/platform/Log.h"

#include <mutex>
#include <string>

#include <spdlog/sinks/stdout_color_sinks.h>

namespace kaso::log {

namespace {

std::mutex s_mutex;

// Never destroyed: a detached worker may still log while the process exits, after static
// destructors have run.
spdlog::sink_ptr shared_sink()
{
    static auto* sink = new spdlog::sink_ptr(std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
    return *sink;
}

}

void install()
{
    // Taken so that a concurrent `target` does not register against a half-replaced default
    // logger.
    std::lock_guard lock(s_mutex);
    auto logger = std::make_shared<spdlog::logger>("kaso", shared_sink());
    spdlog::set_default_logger(logger);
    // Timestamps are UTC, which the literal "Z" in the pattern declares; %^ and %$ bound the
    // coloured level name.
    spdlog::set_pattern("%Y-%m-%dT%H:%M:%S.%fZ %^%5l%$ %n: %v", spdlog::pattern_time_type::utc);
    spdlog::set_level(spdlog::level::info);
}

std::shared_ptr<spdlog::logger> target(std::string_view name)
{
    // The lock makes the lookup and the registration one step: two threads asking for a new name
    // would otherwise both miss, and the second `register_logger` would fail on the duplicate
    // name.
    std::lock_guard lock(s_mutex);
    std::string key(name);
    if (auto existing = spdlog::get(key))
        return existing;
    auto logger = std::make_shared<spdlog::logger>(key, shared_sink());
    // Copies the global level once, at creation.
    logger->set_level(spdlog::get_level());
    spdlog::register_logger(logger);
    return logger;
}

void flush()
{
    spdlog::apply_all([](std::shared_ptr<spdlog::logger> logger) { logger->flush(); });
}

}
