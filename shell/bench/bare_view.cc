// bare-view: the least a WebKitGTK program can do, for the start-up
// benchmark's floor: one window of the desktop program's size whose web
// view shows a heading and a paragraph of text where the program shows its
// chapter. No scheme, no scripts, no storage, the web view's defaults.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

constexpr const char* kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><style>
body { margin: 0; padding: 120px 250px 0; font: 20px/1.6 serif; color: #1a1a1a; background: #fff; }
</style></head><body>
<h1>John 1</h1>
<p>In the beginning was the Word, and the Word was with God, and the Word was God. The same was in the
beginning with God. All things were made by him; and without him was not any thing made that was made.
In him was life; and the life was the light of men. And the light shineth in darkness; and the darkness
comprehended it not. There was a man sent from God, whose name was John. The same came for a witness,
to bear witness of the Light, that all men through him might believe.</p>
</body></html>)";

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 800);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
  gtk_main();
  return 0;
}
