/*
 * Runs Windows-style dialog templates as modal GTK windows. DialogBoxParamA looks up a registered
 * template, fills a GtkFixed with one widget per control and spins a nested GTK loop until
 * EndDialog sets the dialog's ended flag. The DialogWindow lives on DialogBoxParamA's stack, and
 * the HWND__ passed to the procedure points at it. Every widget carries that pointer and its
 * control id as object data, so GTK signal handlers reach command(). SendDlgItemMessageA raises
 * the quiet counter while it changes widgets, so signals caused by the program never reach the
 * procedure. gtkAvailable must succeed before any widget is made.
 */
#include <gtk/gtk.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/os/dialog.h"
#include "platform/os/win32.h"

// State of one running dialog, valid only while its DialogBoxParamA call is running.
struct DialogWindow {
    struct Control {
        int id;
        std::string windowClass;
        DWORD style;
        GtkWidget* widget;
    };
    // The HWND__ the procedure was given, so WM_COMMAND arrives with the same handle as
    // WM_INITDIALOG.
    HWND handle = nullptr;
    DLGPROC procedure = nullptr;
    GtkWidget* window = nullptr;
    std::vector<Control> controls;
    int quiet = 0;  // > 0 while the program changes a control: no notification, as on Windows
    // Set by EndDialog; stops the nested loop and silences every later notification.
    bool ended = false;
    INT_PTR result = 0;

    // With duplicate ids the first control wins; IDC_STATIC never matches, so id-less labels
    // cannot be addressed.
    Control* find(int id) {
        for (auto& c : controls)
            if (c.id == id && id != IDC_STATIC) return &c;
        return nullptr;
    }
    // lParam is always 0 here; the id is in the low word of wParam and the notification code in
    // the high word.
    void command(int id, WORD code) {
        if (ended || quiet) return;
        procedure(handle, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), code), 0);
    }
};

namespace {

// Function-local static, so registrations made during other static initialisation find the map
// built; only the pointer is kept, so a template must stay alive while registered.
std::map<WORD, const DialogTemplate*>& dialogResources() {
    static std::map<WORD, const DialogTemplate*> all;
    return all;
}

// Drains queued events without blocking, then flushes, so a destroyed window is gone from the
// screen before the caller continues.
void pumpPendingEvents() {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    gdk_display_flush(gdk_display_get_default());
}

bool isPushButton(const DialogWindow::Control& c) {
    if (strcasecmp(c.windowClass.c_str(), "BUTTON") != 0) return false;
    DWORD type = c.style & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

// The user data is the widget itself (see makeControl), so the dialog and id are read back from
// its object data.
void onButtonClicked(GtkButton*, gpointer data) {
    auto* d = static_cast<DialogWindow*>(g_object_get_data(G_OBJECT(data), "lv-dialog"));
    int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(data), "lv-id"));
    if (d) d->command(id, BN_CLICKED);
}

void onComboChanged(GtkComboBox*, gpointer data) {
    auto* d = static_cast<DialogWindow*>(g_object_get_data(G_OBJECT(data), "lv-dialog"));
    int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(data), "lv-id"));
    if (d) d->command(id, CBN_SELCHANGE);
}

// The caption's close button is reported as a click on IDCANCEL.
gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<DialogWindow*>(data)->command(IDCANCEL, BN_CLICKED);
    return TRUE;  // the procedure decides (EndDialog); the window stays until then
}

// Hidden or disabled controls are skipped, like labels and controls without WS_TABSTOP.
bool isTabStop(const DialogWindow::Control& c) {
    return (c.style & WS_TABSTOP) && strcasecmp(c.windowClass.c_str(), "STATIC") != 0 &&
           gtk_widget_get_visible(c.widget) && gtk_widget_get_sensitive(c.widget);
}

// Tab and Shift+Tab go through the tab stops in template order, wrapping around.
void moveFocus(DialogWindow& d, GtkWidget* focus, bool forward) {
    // current is the last control that is or contains the focus; a combo box's focus sits in its
    // inner button, hence the ancestor test. Example with n = 4, current = 1, going back: step 1
    // gives ((0 % 4) + 4) % 4 = 0, step 2 gives ((-1 % 4) + 4) % 4 = 3, so the negative remainder
    // wraps. With no current control, forward tries 0, 1, … and back tries n-1, n-2, …; with no
    // tab stop the focus stays.
    int n = static_cast<int>(d.controls.size());
    int current = -1;
    for (int i = 0; i < n; ++i)
        if (focus && (focus == d.controls[i].widget || gtk_widget_is_ancestor(focus, d.controls[i].widget))) current = i;
    for (int step = 1; step <= n; ++step) {
        int i = current < 0 ? (forward ? step - 1 : n - step) : ((current + (forward ? step : -step)) % n + n) % n;
        if (isTabStop(d.controls[i])) {
            gtk_widget_grab_focus(d.controls[i].widget);
            return;
        }
    }
}

// Returning TRUE keeps GTK's own focus chain and key handling from acting on these keys.
gboolean onKeyPress(GtkWidget* window, GdkEventKey* event, gpointer data) {
    auto* d = static_cast<DialogWindow*>(data);
    if (event->keyval == GDK_KEY_Tab || event->keyval == GDK_KEY_ISO_Left_Tab || event->keyval == GDK_KEY_KP_Tab) {
        // Under X, Shift+Tab arrives as ISO_Left_Tab.
        bool back = event->keyval == GDK_KEY_ISO_Left_Tab || (event->state & GDK_SHIFT_MASK);
        moveFocus(*d, gtk_window_get_focus(GTK_WINDOW(window)), !back);
        return TRUE;
    }
    if (event->keyval == GDK_KEY_Escape) {
        d->command(IDCANCEL, BN_CLICKED);
        return TRUE;
    }
    if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter || event->keyval == GDK_KEY_ISO_Enter) {
        // A focused push button takes Enter; otherwise the default push button (else IDOK).
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
        // Among several default push buttons the last one wins; a focused push button then
        // overrides that choice.
        int id = IDOK;
        for (auto& c : d->controls)
            if (isPushButton(c) && (c.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) id = c.id;
        for (auto& c : d->controls)
            if (isPushButton(c) && c.widget == focus) id = c.id;
        d->command(id, BN_CLICKED);
        return TRUE;
    }
    return FALSE;
}

// Installed once per process for the whole screen with the first dialog's font (Sans, 8 pt when
// unset); fonts of later templates are ignored.
void installDialogStyle(const DialogTemplate& t) {
    static bool installed = false;
    if (installed) return;
    installed = true;
    char css[512];
    std::snprintf(css, sizeof css,
                  ".lv-dialog, .lv-dialog * { font-family: \"%s\", sans-serif; font-size: %dpt; }\n"
                  ".lv-dialog button { padding: 1px 6px; min-height: 0; }\n"
                  ".lv-dialog combobox button { padding: 1px 4px; }\n",
                  t.fontName ? t.fontName : "Sans", t.pointSize ? t.pointSize : 8);
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The screen keeps its own reference to the provider.
    g_object_unref(provider);
}

// Returns null for an unknown class; the caller skips it, so that control gets no entry and find
// never returns it.
GtkWidget* makeControl(DialogWindow& d, const DialogItemTemplate& item) {
    const char* text = item.text ? item.text : "";
    GtkWidget* w = nullptr;
    if (strcasecmp(item.windowClass, "BUTTON") == 0) {
        if ((item.style & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
            w = *text ? gtk_check_button_new_with_label(text) : gtk_check_button_new();
        } else {
            w = gtk_button_new_with_label(text);
        }
        // The widget is passed as its own user data, which onButtonClicked reads back.
        g_signal_connect(w, "clicked", G_CALLBACK(onButtonClicked), w);
    } else if (strcasecmp(item.windowClass, "STATIC") == 0) {
        w = gtk_label_new(text);
        DWORD align = item.style & SS_TYPEMASK;
        gtk_label_set_xalign(GTK_LABEL(w), align == SS_RIGHT ? 1.0f : align == SS_CENTER ? 0.5f : 0.0f);
    } else if (strcasecmp(item.windowClass, "COMBOBOX") == 0) {
        w = gtk_combo_box_text_new();
        g_signal_connect(w, "changed", G_CALLBACK(onComboChanged), w);
    } else {
        std::fprintf(stderr, "dialog: control class \"%s\" is not supported\n", item.windowClass);
        return nullptr;
    }
    g_object_set_data(G_OBJECT(w), "lv-dialog", &d);
    g_object_set_data(G_OBJECT(w), "lv-id", GINT_TO_POINTER(item.id));
    bool focusable = (item.style & WS_TABSTOP) != 0 && strcasecmp(item.windowClass, "STATIC") != 0;
    // A combo box takes focus through its inner button (grabbing focus on it moves there).
    if (!GTK_IS_COMBO_BOX(w) || !focusable) gtk_widget_set_can_focus(w, focusable);
    // A drop-down combo box's template height includes its open list; closed, it is one row.
    int height = item.cy;
    // Example: a list box of cy = 100 is shown 14 units high, which is 28 pixels.
    if (strcasecmp(item.windowClass, "COMBOBOX") == 0 && height > 14) height = 14;
    gtk_widget_set_size_request(w, lv::dialogUnitsToPixelsX(item.cx), lv::dialogUnitsToPixelsY(height));
    // Keeps gtk_widget_show_all on the container from showing controls that lack WS_VISIBLE.
    if (!(item.style & WS_VISIBLE)) gtk_widget_set_no_show_all(w, TRUE);
    if (item.style & WS_DISABLED) gtk_widget_set_sensitive(w, FALSE);
    return w;
}

int comboCount(GtkWidget* combo) {
    return gtk_tree_model_iter_n_children(gtk_combo_box_get_model(GTK_COMBO_BOX(combo)), nullptr);
}

// Empty for an index outside the list; column 0 holds a GtkComboBoxText entry's text.
std::string comboText(GtkWidget* combo, int index) {
    GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(combo));
    GtkTreeIter iter;
    if (!gtk_tree_model_iter_nth_child(model, &iter, nullptr, index)) return {};
    gchar* text = nullptr;
    gtk_tree_model_get(model, &iter, 0, &text, -1);
    std::string s = text ? text : "";
    g_free(text);
    return s;
}

LRESULT comboMessage(DialogWindow::Control& c, UINT message, WPARAM wParam, LPARAM lParam) {
    GtkWidget* w = c.widget;
    int count = comboCount(w);
    // wParam is read as signed, so an index of (WPARAM)-1 becomes -1 and fails the range checks.
    int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
    switch (message) {
        case CB_ADDSTRING: {
            const char* text = reinterpret_cast<const char*>(lParam);
            if (!text) text = "";
            int at = count;
            // Inserts after every entry that compares less than or equal, ignoring case, so equal
            // strings keep their order. Example: "a", "c" plus "B" gives at = 1.
            if (c.style & CBS_SORT) {
                at = 0;
                while (at < count && strcasecmp(comboText(w, at).c_str(), text) <= 0) ++at;
            }
            gtk_combo_box_text_insert_text(GTK_COMBO_BOX_TEXT(w), at, text);
            return at;
        }
        case CB_GETCOUNT: return count;
        // An out-of-range index clears the selection as well as returning CB_ERR.
        case CB_SETCURSEL:
            if (index < 0 || index >= count) {
                gtk_combo_box_set_active(GTK_COMBO_BOX(w), -1);
                return CB_ERR;
            }
            gtk_combo_box_set_active(GTK_COMBO_BOX(w), index);
            return index;
        // -1 when nothing is selected.
        case CB_GETCURSEL: return gtk_combo_box_get_active(GTK_COMBO_BOX(w));
        case CB_GETLBTEXTLEN:
        case CB_GETLBTEXT: {
            if (index < 0 || index >= count) return CB_ERR;
            std::string s = comboText(w, index);
            // The caller's buffer must hold the CB_GETLBTEXTLEN length plus one byte for the
            // terminator.
            if (message == CB_GETLBTEXT && lParam)
                std::memcpy(reinterpret_cast<char*>(lParam), s.c_str(), s.size() + 1);
            return static_cast<LRESULT>(s.size());
        }
        case CB_RESETCONTENT: gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(w)); return 0;
        default: return 0;
    }
}

}  // namespace

namespace lv {

// A later registration under the same id replaces the earlier pointer.
void registerDialogResource(WORD id, const DialogTemplate* dialogTemplate) { dialogResources()[id] = dialogTemplate; }

// Dialog units: a quarter of the font's average character width across, an eighth of its height
// down. Scaled for GTK's widgets, which need more room than Windows' controls.
int dialogUnitsToPixelsX(int units) { return units * 2; }
// Example: a template 200 units wide opens 400 pixels wide.
int dialogUnitsToPixelsY(int units) { return units * 2; }

bool gtkAvailable() {
    // -1 until the first call; the result is cached, so a failed initialisation is not retried.
    static int state = -1;
    if (state < 0) {
        // Overwrite flag 0: a value already set in the environment is kept.
        setenv("NO_AT_BRIDGE", "1", 0);  // no accessibility bus warnings on bare X servers
        // The process keeps the "C" locale: number parsing and printing (atof, strtod, printf)
        // must not start reading "0,5" after a dialog, and SDL must keep naming windows the
        // way X tools read them.
        gtk_disable_setlocale();
        state = gtk_init_check(nullptr, nullptr) ? 1 : 0;
    }
    return state == 1;
}

// The owner is ignored; the box opens without a parent window.
int gtkMessageBox(HWND, LPCSTR text, LPCSTR caption, UINT type) {
    if (!gtkAvailable()) {
        std::fprintf(stderr, "[%s] %s\n", caption ? caption : "Error", text ? text : "");
        return IDOK;
    }
    GtkMessageType kind = GTK_MESSAGE_OTHER;
    // Icon bits are the 0xF0 field and button bits the 0x0F field; only MB_OKCANCEL adds a second
    // button, any other button type shows OK alone.
    switch (type & 0xF0u) {
        case MB_ICONERROR: kind = GTK_MESSAGE_ERROR; break;
        case MB_ICONWARNING: kind = GTK_MESSAGE_WARNING; break;
        case MB_ICONINFORMATION: kind = GTK_MESSAGE_INFO; break;
        default: break;
    }
    bool okCancel = (type & 0x0Fu) == MB_OKCANCEL;
    GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, kind, okCancel ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK,
                                            "%s", text ? text : "");
    gtk_window_set_title(GTK_WINDOW(box), caption ? caption : "Error");
    gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
    gint response = gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    pumpPendingEvents();
    // With OK and Cancel, closing the box counts as Cancel; an OK-only box always answers IDOK.
    if (okCancel && response != GTK_RESPONSE_OK) return IDCANCEL;
    return IDOK;
}

}  // namespace lv

INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR templateName, HWND, DLGPROC procedure, LPARAM initParam) {
    // Only integer resources are looked up: a real string pointer is above 0xFFFF and is rejected.
    // The owner is ignored.
    auto id = static_cast<WORD>(reinterpret_cast<std::uintptr_t>(templateName));
    auto found = dialogResources().find(id);
    if (reinterpret_cast<std::uintptr_t>(templateName) > 0xFFFF || found == dialogResources().end() || !procedure) {
        std::fprintf(stderr, "DialogBoxParamA: no dialog resource %u\n", static_cast<unsigned>(id));
        return 0;
    }
    if (!lv::gtkAvailable()) {
        std::fprintf(stderr, "DialogBoxParamA: cannot open the display for dialog %u\n", static_cast<unsigned>(id));
        return 0;
    }
    const DialogTemplate& t = *found->second;
    installDialogStyle(t);

    // The procedure's HWND points at these locals, so it stays valid only until this call returns.
    DialogWindow d;
    HWND__ handle;
    handle.dialog = &d;
    handle.width = lv::dialogUnitsToPixelsX(t.cx);
    handle.height = lv::dialogUnitsToPixelsY(t.cy);
    d.handle = &handle;
    d.procedure = procedure;

    d.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(d.window);
    gtk_window_set_title(window, t.caption ? t.caption : "");
    gtk_window_set_modal(window, TRUE);
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_position(window, (t.style & DS_CENTER) ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
    gtk_window_set_deletable(window, (t.style & WS_SYSMENU) != 0);
    gtk_style_context_add_class(gtk_widget_get_style_context(d.window), "lv-dialog");
    GtkWidget* fixed = gtk_fixed_new();
    gtk_widget_set_size_request(fixed, handle.width, handle.height);
    gtk_container_add(GTK_CONTAINER(d.window), fixed);

    for (int i = 0; i < t.itemCount; ++i) {
        const DialogItemTemplate& item = t.items[i];
        GtkWidget* w = makeControl(d, item);
        if (!w) continue;
        gtk_fixed_put(GTK_FIXED(fixed), w, lv::dialogUnitsToPixelsX(item.x), lv::dialogUnitsToPixelsY(item.y));
        d.controls.push_back({item.id, item.windowClass, item.style, w});
        // The default push button becomes GTK's default widget; with several, the last one in the
        // template wins.
        if ((item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && strcasecmp(item.windowClass, "BUTTON") == 0) {
            gtk_widget_set_can_default(w, TRUE);
            gtk_window_set_default(window, w);
        }
    }
    g_signal_connect(d.window, "delete-event", G_CALLBACK(onDelete), &d);
    g_signal_connect(d.window, "key-press-event", G_CALLBACK(onKeyPress), &d);

    // Controls exist and are shown before WM_INITDIALOG, while the window itself appears only
    // afterwards, so the procedure fills them before anything is seen.
    gtk_widget_show_all(fixed);
    if (procedure(&handle, WM_INITDIALOG, 0, initParam)) moveFocus(d, nullptr, true);  // the first tab stop
    // A procedure that calls EndDialog during WM_INITDIALOG ends the dialog before the window ever
    // shows.
    if (!d.ended) {
        gtk_widget_show(d.window);
        gtk_window_present(window);
        while (!d.ended) gtk_main_iteration_do(TRUE);
    }
    // Widgets being destroyed may still emit signals; with ended set, command drops them.
    d.ended = true;  // no notifications while the widgets go away
    gtk_widget_destroy(d.window);
    pumpPendingEvents();
    return d.result;
}

// Only marks the dialog; the window closes when DialogBoxParamA's loop checks the flag after the
// current event.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    if (!dialog || !dialog->dialog) return FALSE;
    dialog->dialog->ended = true;
    dialog->dialog->result = result;
    return TRUE;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!dialog || !dialog->dialog) return 0;
    DialogWindow& d = *dialog->dialog;
    DialogWindow::Control* c = d.find(id);
    if (!c) return 0;
    // A counter, not a flag, so nested calls from the procedure stay silent until the outermost
    // one returns.
    ++d.quiet;
    LRESULT result = 0;
    if (strcasecmp(c->windowClass.c_str(), "COMBOBOX") == 0) {
        result = comboMessage(*c, message, wParam, lParam);
    } else if (GTK_IS_TOGGLE_BUTTON(c->widget)) {
        if (message == BM_GETCHECK)
            result = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(c->widget)) ? BST_CHECKED : BST_UNCHECKED;
        else if (message == BM_SETCHECK)
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c->widget), wParam == BST_CHECKED);
    }
    --d.quiet;
    return result;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    // TRUE for any existing control, even when it is not a check box.
    if (!dialog || !dialog->dialog || !dialog->dialog->find(id)) return FALSE;
    SendDlgItemMessageA(dialog, id, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    // An unknown id or a non-toggle control reads as BST_UNCHECKED.
    return static_cast<UINT>(SendDlgItemMessageA(dialog, id, BM_GETCHECK, 0, 0));
}
