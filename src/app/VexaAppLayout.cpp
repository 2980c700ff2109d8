// The root's tree: the page of the current route in its scroll view beside the navigation rail,
// the top bar above, the action palette over both while it is open; the viewport bookkeeping and the window's accessibility node.

#include "src/app/VexaApp.h"

#include "kaso/ui/NavSplit.h"
#include "kaso/ui/Scene.h"
#include "src/actions/LibraryListing.h"
#include "src/app/ActionTree.h"
#include "src/app/SettingsDevices.h"
#include "src/screens/ActionPalette.h"
#include "src/screens/Chrome.h"
#include "src/screens/Pages.h"
#include "src/screens/RouteTable.h"
#include "src/widgets/Flex.h"

namespace vexa {

using namespace kaso;

namespace {

// The chrome's and the pages' runtime controls are bound to actions of the application's tree.
constexpr ControlBindings tree_bindings { video_queue_binding, sidebar_toggle_binding, navigation_binding };

}

// The window's node is built afresh from the model on each call.
std::optional<ui::AccessNode> VexaApp::accessibility() const
{
    auto const& model = m_state.model();
    ui::AccessNode node;
    node.name = route_accessible_name(model, model.route);
    // The description switches with `status_live`, and `busy` holds while the feed loads or a
    // search runs.
    node.description = model.status_live ? "Privacy-respecting video client; live catalogue" : "Privacy-respecting video client; offline";
    node.busy = model.feed_loading || model.searching;
    // An empty notice leaves the announcement unset, so nothing is read out.
    if (!model.newest_notice.empty())
        node.announcement = model.newest_notice;
    node.bounds = viewport();
    return node;
}

std::vector<search::SearchProviderHandle> VexaApp::search_providers() const
{
    // Each call makes a new provider over a snapshot of the library listing, so later model
    // changes do not reach a provider already handed out.
    return { std::make_shared<CatalogSearchProvider>(build_library_listing(m_state.model())) };
}

void VexaApp::apply_layout(layout::Tree const& tree, layout::NodeId node, double x, double y)
{
    auto const& box = tree.layout(node);
    // The root's rectangle is absolute: the parent offset plus the node's own position.
    m_rect = ui::Rect::from_origin_size(x + box.x, y + box.y, box.width, box.height);
    // The content is laid out on the same node, because `build_layout` returns the content's node
    // as the root's.
    if (m_content)
        m_content->apply_layout(tree, node, x, y);
    // A viewport that differs from the stored one marks the state dirty, so a resize rebuilds the
    // tree on the next frame.
    if (m_state.layout().apply_viewport(m_rect))
        m_state.mark_dirty();
}

// With no content built yet, layout is always reported dirty so that a first build happens.
bool VexaApp::is_layout_dirty() const { return m_content ? m_content->is_layout_dirty() : true; }

layout::NodeId VexaApp::build_layout(layout::Tree& tree, ui::BuildContext& context, ui::NodeMap& nodes)
{
    auto& window = m_state.layout();
    // The scale must be taken from the context before any width or threshold below is read.
    window.begin_build(context.scale);
    float scale = window.scale();
    // The Watch controls are refreshed before the page tree binds to them.
    m_state.refresh_watch_controls();
    auto const& theme = context.theme;
    auto const& model = m_state.model();
    auto const& route = model.route;

    // The surface height is held to at least 1, so a collapsed viewport (height 0) still gives a
    // positive size.
    WatchSurface watch { m_state.player(), window.content_width(), std::max(1.0, window.viewport().height()), tree_bindings };
    DeviceSectionInput devices;
    // Device sync is read only on the Settings route; every other route builds with a default
    // input.
    if (route.is(RouteKind::Settings)) {
        devices = device_section_input(m_state.device_sync());
        devices.notices = model.device_notices;
    }
    auto page = route_screen(model, theme, scale, m_state.operations(), m_state.image_store(), route, watch, devices);
    auto key = route_scroll_key(route);
    // The offset is kept per route key, for example "home", and `ensure_scroll_offset` creates it
    // when missing, so the scroll position lives on across rebuilds.
    auto scroll = std::move(page).with_persisted_offset(key, m_state.ensure_scroll_offset(key)).scrollbar_width(14.0f);
    auto content_column = Flex::column().width(Length::fill()).height(Length::fill()).clip(true).with_child(std::move(scroll));

    // The rail is either fully open or fully closed here (fraction 1 or 0), with no partial open
    // state.
    bool shown = window.force_nav() || window.nav_visible();
    auto split = ui::NavSplit(nav_rail(route, window.nav_width(), theme, tree_bindings), std::move(content_column))
                     .narrow_threshold(float(WindowLayout::narrow_threshold(scale)))
                     .rail_width(float(window.nav_width()))
                     .shown(shown)
                     .open_fraction(shown ? 1.0f : 0.0f)
                     .known_width(window.viewport().width());

    bool has_back = !m_state.navigation().back_stack.empty();
    auto root = Flex::column()
                    .width(Length::fill())
                    .height(Length::fill())
                    .with_child(top_bar(model, theme, m_state.operations(), has_back, m_state.search_text_cell(), window.compact_top_bar(), tree_bindings))
                    .with_child(std::move(split));
    // While open, the palette lies over the whole window and takes every pointer event.
    if (auto palette = action_palette(model, theme, m_state.operations(), m_state.palette_text_cell()))
        root.with_child(std::move(*palette).capture_pointer(true));
    // The whole page tree is replaced on each build; the previous tree and its widget state are
    // dropped.
    m_content = std::make_unique<Flex>(std::move(root));
    return m_content->build_layout(tree, context, nodes);
}

void VexaApp::draw(ui::Scene& scene, ui::DrawContext& context)
{
    // Drawing is clipped to the viewport, so content cannot paint outside the window.
    scene.push_clip(viewport());
    if (m_content)
        m_content->draw(scene, context);
    scene.pop_clip();
}

}
