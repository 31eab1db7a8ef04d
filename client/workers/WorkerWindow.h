// What the workers ask of the main window: one call per request. The window
// implements it; each worker is given it when it is made and reaches the
// window through it only, never through a global and never by touching a
// widget. A worker that was given none (null) drops its requests.
//
// Threads: every call runs on the UI thread: from inside the worker's
// synchronised call (platform::Thread::Synchronize) or from its end handler.
#pragma once

#include <string>
#include <vector>

class UdpClientThread;

// The selection on show, as the picture scheduler copies it: the table and
// the three category values.
struct CategorySelection {
    std::string TableName;
    std::string T1;
    std::string T2;
    std::string T3;
};

class WorkerWindow {
public:
    // ---- The picture scheduler and the picture workers ----------------------
    virtual CategorySelection CurrentSelection() const = 0;
    // True when the selection is the given database file and T1 to T3, or,
    // for ShowsCategory, the given T1 to T3 in either catalogue (exact
    // comparisons).
    virtual bool ShowsSelection(const std::string& dbFile, const std::string& t1,
                                const std::string& t2, const std::string& t3) const = 0;
    virtual bool ShowsCategory(const std::string& t1, const std::string& t2,
                               const std::string& t3) const = 0;
    // Empties the strip and the viewer, and hides the description: a new
    // sub-category is selected.
    virtual void ClearPictures() = 0;
    // Adds a catalogue picture (its description and the full path of its
    // local file) to the strip. Lets no exception out.
    virtual void AddThumbnail(const std::string& description, const std::string& file) = 0;
    // Turns the busy indicator on: pictures are on their way.
    virtual void ShowBusy() = 0;
    // Takes the song of the selection (`hasMusic` false: none) for the music
    // player.
    virtual void ShowMusic(bool hasMusic, const std::string& musicFile) = 0;
    // A message box with `text`, the system's caption and an OK button;
    // returns when the user has closed it.
    virtual void ShowMessage(const std::string& text) = 0;

    // ---- The catalogue download --------------------------------------------
    // Builds the categories of the catalogue `dbFile` into the category bar,
    // at its top when `mostTop`. False when the catalogue cannot be read or
    // has no categories.
    virtual bool BuildCategoryTree(const std::string& dbFile, bool mostTop) = 0;

    // ---- The news client ---------------------------------------------------
    // Puts `text` into the news popup and opens it (an open popup stays open
    // and shows the new text).
    virtual void ShowNews(const std::string& text) = 0;
    // The news client `client` is about to free itself: the window forgets
    // it if it holds it.
    virtual void NewsClientEnded(const UdpClientThread* client) = 0;

    // ---- The update check --------------------------------------------------
    // Appends `lines` to the lines the status line rotates through.
    virtual void AddStatusLines(const std::vector<std::string>& lines) = 0;

protected:
    ~WorkerWindow() = default;
};
