#pragma once

#include <vector>

namespace kaso::ui {

class Scene;
class Widget;
struct KeyDown;
struct Modifiers;
struct Rect;
struct Theme;

// Moving the focus from the keyboard, the runtime's part of focus: Tab and Shift+Tab step
// through the focusable widgets of the tree, and Enter or Space that no widget took carries out
// the focused widget's default action. Widgets keep their own focus flag, which these read and
// set; what outlives a rebuilt tree is the focus registry (FocusState), which remember_focus
// writes after each move and restore_focus reads back into the new tree.

enum class FocusStep {
    Forward,  // Tab
    Backward, // Shift+Tab
};

// The widgets the keyboard moves the focus through, in tree order: the focusable ones among
// the children that key events reach (Widget::for_each_keyboard_child: only what captures the
// pointer, when something does), placed on screen. A focusable box that holds other focusable
// widgets is passed over for them: a backdrop that closes a dialog, or a card around its own
// buttons, would only lie between the keyboard and what it holds.
std::vector<Widget*> focus_chain(Widget& root);

// The focused widget of the chain; none.
Widget* keyboard_focused(Widget& root);

// Moves the focus one step along the chain, wrapping at its ends; with nothing focused, one step
// on from the registry's Tab anchor (see unfocus_after_press), and without one, to the first
// widget (Backward: the last). The widget now focused is brought into view by the scroll views
// around it. Answers it; none when the chain is empty.
Widget* step_focus(Widget& root, FocusStep step);

// Enter or Space with no modifier held: the keys that carry out the focused widget's default
// action.
bool is_activation_key(KeyDown const& key, Modifiers const& modifiers);

// Writes the focused widget of the chain into the focus registry: its id, and its place among
// the chain's widgets with that id. With no focused widget in the chain, or one without an id,
// the registry holds no focus.
void remember_focus(Widget& root);

// A primary press that asked for no focus: it landed on a button, which takes none on a click,
// or on no control at all. No widget keeps the focus, and the registry's Tab anchor becomes the
// chain's widget that holds the press (none when it landed on no control, or on one without an
// id), so the next Tab goes on from what was clicked.
void unfocus_after_press(Widget& root);

// Makes the focus of the tree as it stands agree with the registry, once something other than
// the widgets changed the record (another page shown, a dialog closed): the widget the record
// names has the focus, and no other, before the tree is built anew. The registry is left as it
// is: an element it names that the tree lacks may come with the next tree.
void follow_focus_record(Widget& root);

// Gives the focus the registry holds to the widget of a tree built anew: the chain's widget with
// that id at the same place among those with it. When the id is gone, or fewer widgets share it
// than when it was remembered, nothing is focused and the registry forgets the focus; so it
// forgets a Tab anchor the new tree no longer holds. The widget is not brought into view: a
// rebuild does not move the scroll views. Answers the widget; none.
Widget* restore_focus(Widget& root);

// Carries out the default action of the focused widget of the chain (for Enter or Space that no
// widget handled: a switch takes keys only this way). Answers whether it acted.
bool activate_focused(Widget& root);

// The ring drawn over the frame of the focused widget once the focus was moved from the
// keyboard: a 2-pixel outline in the theme's accent colour, inside `frame`, following the
// widget's corner radius.
void paint_focus_ring(Scene& scene, Rect const& frame, double corner_radius, Theme const& theme);

}
