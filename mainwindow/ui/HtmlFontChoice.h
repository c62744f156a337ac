// The HTML panes' font: chosen in the system's font dialog, applied to every
// pane and kept in UserSettings (HTMLFontName, HTMLFontSize), so the
// settings saved at shutdown are what the panes show.
#pragma once
#include <string>
#include <vector>

class ContentBrowser;

// Stores the face (at most 40 characters) and size and gives both to every
// pane as its default font; each pane reloads its page.
void ApplyHtmlFont(const std::string& face, int pointSize, const std::vector<ContentBrowser*>& panes);
// The font dialog from the first pane's font, without effects or styles;
// the result (confirmed or not, as the panes always took it) is applied.
void ChooseHtmlFont(const std::vector<ContentBrowser*>& panes);
