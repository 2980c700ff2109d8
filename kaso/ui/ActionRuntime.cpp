/*
 * Resolves and carries out action invocations against a root widget. refresh_availability walks
 * the root's resource tree and stores the set of actions that are flagged unavailable or need a
 * capability outside granted_capabilities; run checks that set before anything else. run then
 * sends the invocation to the root's own operation handler when its kind is a namespace the root
 * declares, or otherwise decodes it through the registry and dispatches it on the library,
 * reporting the result back to the root. invoke_control and invoke_address both go through invoke,
 * which builds the action from its spec and hands it to run.
 */
#include "kaso/ui/ActionRuntime.h"

#include <algorithm>
#include <set>

#include "kaso/actions/ActionRegistry.h"
#include "kaso/actions/LibraryStore.h"
#include "kaso/platform/Log.h"
#include "kaso/ui/Widget.h"

namespace kaso::ui {

using namespace kaso::actions;

namespace {

auto log() { return kaso::log::target("kaso::actions"); }

bool grants(ActionSpec const& spec)
{
    // An action that lists no capabilities is always granted, because all_of over an empty range
    // is true.
    return std::all_of(spec.capabilities.begin(), spec.capabilities.end(), [](std::string const& capability) {
        return std::find(ActionRuntime::granted_capabilities.begin(), ActionRuntime::granted_capabilities.end(), capability)
            != ActionRuntime::granted_capabilities.end();
    });
}

void collect_unavailable(Resource const& resource, std::set<ActionAddress>& unavailable)
{
    for (auto const& spec : resource.actions)
        if (spec.unavailable || !grants(spec))
            unavailable.insert(ActionAddress { resource.address, spec.id });
    // Recursion reaches every nesting level, and each entry is keyed by the address of the
    // resource that declares it.
    for (auto const& child : resource.children)
        collect_unavailable(child, unavailable);
}

ActionSpec const* find_in(Resource const& resource, ActionAddress const& address)
{
    // An action id is searched for only in a resource whose address matches; the search goes
    // depth-first and the first match wins, so a duplicate deeper down is never reached.
    if (resource.address == address.resource) {
        auto found = std::find_if(resource.actions.begin(), resource.actions.end(), [&](ActionSpec const& spec) { return spec.id == address.action; });
        if (found != resource.actions.end())
            return &*found;
    }
    for (auto const& child : resource.children)
        if (auto const* spec = find_in(child, address))
            return spec;
    return nullptr;
}

}

ActionSpec const* find_action(std::vector<Resource> const& tree, ActionAddress const& address)
{
    for (auto const& resource : tree)
        if (auto const* spec = find_in(resource, address))
            return spec;
    return nullptr;
}

void ActionRuntime::refresh_availability(Widget& root)
{
    ActionAvailability availability;
    for (auto const& resource : root.action_resources())
        collect_unavailable(resource, availability.unavailable);
    // The set is rebuilt from nothing each time, so an action that has become available again
    // drops out of it.
    m_availability = std::move(availability);
    root.refresh_control_action_availability(m_availability);
}

bool ActionRuntime::run(Widget& root, ControlInvocation const& invocation)
{
    // Only the encoded address is logged, never the payload.
    auto address = debug_text(invocation.address.encode());
    if (!m_availability.allows(invocation.address)) {
        log()->info("control invocation refused: action unavailable address={}", address);
        return false;
    }
    auto const& kind = invocation.action.kind;
    std::set<std::string> namespaces;
    root.collect_action_namespaces(namespaces);
    // Root namespaces come before registry kinds: a kind found in both goes to execute_operation.
    if (namespaces.contains(kind)) {
        auto outcome = root.execute_operation(invocation.operation_type, invocation.action);
        // There are two levels of failure. An empty outcome means nothing took the operation, and
        // an error inside it means something took it and refused.
        if (!outcome) {
            log()->warn("operation not taken address={} kind={}", address, debug_text(kind));
            return false;
        }
        if (!*outcome) {
            log()->warn("operation refused address={} error={}", address, debug_text(outcome->error().message));
            return false;
        }
        return true;
    }
    if (!m_registry || !m_registry->contains(kind)) {
        log()->warn("control invocation of an unknown kind address={} kind={}", address, debug_text(kind));
        return false;
    }
    auto decoded = m_registry->decode(kind, invocation.action.payload);
    if (!decoded) {
        log()->warn("control invocation does not decode address={} error={}", address, debug_text(decoded.error().message));
        return false;
    }
    if (!m_library) {
        log()->warn("control invocation has no document to change address={}", address);
        return false;
    }
    ActionContext context;
    context.resource_id = invocation.address.resource;
    // The resource id from the address is the only context the dispatch is given.
    if (auto dispatched = m_library->dispatch(**decoded, invocation.action, context); !dispatched) {
        log()->warn("action dispatch failed address={} error={}", address, debug_text(dispatched.error().message));
        // The root hears about the lost change only while the library persists changes; with
        // persistence off, a failed dispatch is only logged.
        if (!m_library->persistence_disabled())
            root.library_change_not_kept(invocation.action, dispatched.error(), *m_library);
        return false;
    }
    root.library_change_kept(invocation.action, *m_library);
    return true;
}

void ActionRuntime::drain(Widget& root)
{
    // This loops until the root has nothing waiting, so invocations queued during a run are taken
    // in the same drain. A failed run is dropped here, since run has already logged it.
    while (auto invocation = root.take_control_invocation())
        run(root, *invocation);
}

bool ActionRuntime::invoke(Widget& root, ActionAddress const& address)
{
    auto tree = root.action_resources();
    auto const* spec = find_action(tree, address);
    if (!spec) {
        log()->warn("no such action address={}", debug_text(address.encode()));
        return false;
    }
    // Fired this way an action gets no arguments: one that asks for some does not build.
    auto action = spec->build_json({});
    if (!action) {
        log()->warn("action does not build address={} error={}", debug_text(address.encode()), debug_text(action.error().message));
        return false;
    }
    return run(root, ControlInvocation { address, std::move(*action), spec->operation_type });
}

bool ActionRuntime::invoke_control(Widget& root, std::string_view control_id)
{
    // The first binding with a matching control id wins, even if its action then fails.
    for (auto const& binding : root.control_action_bindings())
        if (binding.control_id == control_id)
            return invoke(root, binding.address);
    log()->warn("no such control control={}", debug_text(control_id));
    return false;
}

bool ActionRuntime::invoke_address(Widget& root, std::string_view encoded_address)
{
    auto address = ActionAddress::decode(encoded_address);
    if (!address) {
        log()->warn("not an action address address={}", debug_text(encoded_address));
        return false;
    }
    return invoke(root, *address);
}

}
