// The page is the whole interface: no browser menu over it (Back, Forward,
// Stop, Reload, in the web view's language). A text field keeps the editing
// items of its menu (cut, copy, paste…); a debug build keeps its inspector.

#define G_LOG_DOMAIN "coquille"

#include "coquille/interne.hpp"

namespace vornal::coquille {

namespace {

bool garder(WebKitContextMenuItem* element, bool champ) {
  switch (webkit_context_menu_item_get_stock_action(element)) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      return champ;
#ifndef NDEBUG
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
      return true;
#endif
    default:  // separators too
      return false;
  }
}

// True: no menu at all.
gboolean filtrer_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                      WebKitHitTestResult* cible, gpointer) {
  const bool champ = webkit_hit_test_result_context_is_editable(cible);
  for (GList* e = webkit_context_menu_get_items(menu); e;) {
    auto* element = static_cast<WebKitContextMenuItem*>(e->data);
    e = e->next;  // before the removal frees the link
    if (!garder(element, champ)) webkit_context_menu_remove(menu, element);
  }
  return webkit_context_menu_get_n_items(menu) == 0;
}

}  // namespace

void Coquille::brancher_menu_contextuel() {
  g_signal_connect(vue_, "context-menu", G_CALLBACK(filtrer_menu), nullptr);
}

}  // namespace vornal::coquille
