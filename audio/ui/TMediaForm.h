// The media clip window: plays one clip (sound, MIDI or video) outside the
// song's own playback, optionally with an HTML page under it, with Play,
// Pause, a loop switch and a position bar. The loaded song is not touched.
//
// Sizes follow the clip (audio/ClipWindowLayout): the picture at its own
// size, the page 2 pixels below the controls. The clip starts at the first
// show; a one-second timer moves the position bar and loops the clip.
//
// Modal (PlayMediaClip). Window thread only.
#pragma once
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "audio/ui/ClipPlayer.h"
#include "shared/ui/TXQForm.h"

class QTextBrowser;

class QTimer;

namespace Ui {
class TMediaForm;
}

// Ids of the clip window's own texts (resources/strings/soundcard.txt).
inline constexpr uint16_t kStrClipCannotPlay = 9382;

// Whether clips loop (follows the loop button; 1 at start).
extern bool ClipLoop;

struct ClipRequest {
  std::string file;
  std::string caption;
  std::string htmlFile;  // "" none
  int htmlHeight = 0, htmlWidth = 0;
};

class TMediaForm : public TXQForm {
  Q_OBJECT
public:
  explicit TMediaForm(ClipRequest request, QWidget* owner = nullptr);
  ~TMediaForm() override;

  // Opens the clip and lays the window out. False, with the message shown,
  // when it cannot be played (the window must then not be shown).
  bool Load();

  ClipPlayer* Player() const { return player_.get(); }
  bool IsVideo() const { return video_; }
  // The clip's length as the player reports it.
  int64_t LengthMs() const;
  // One tick of the timer (the timer calls it every second).
  void Tick();
  // The position bar moved by the user to `percent`.
  void ScrollTo(int percent);

protected:
  void showEvent(QShowEvent* event) override;

private:
  void Start();

  std::unique_ptr<Ui::TMediaForm> ui_;
  ClipRequest request_;
  std::string extension_;
  std::unique_ptr<ClipPlayer> player_;
  QTimer* timer_ = nullptr;
  bool video_ = false;
  bool started_ = false;
  bool updating_ = false;
  int anchorBottom_ = -1;  // a sound clip's strip (screen y); -1 centred
};

// The viewer of a clip's HTML page: the program's content page viewer (it
// reads the page's pictures only inside the content set), installed by the
// main window; without one a plain QTextBrowser stays, which reads nothing
// but the page (tests of the clip window alone).
using ClipPageViewerFactory = std::function<QTextBrowser*(QWidget* parent)>;
void SetClipPageViewerFactory(ClipPageViewerFactory factory);

// What the clip window takes from the main window (installed by it):
// `anchorBottom`, the screen y a sound clip's window without a page stands
// on (the bottom of the screen's free area without it); `showFileNames`,
// whether a given caption is followed by the clip's file name.
struct ClipWindowLinks {
  std::function<int()> anchorBottom;
  std::function<bool()> showFileNames;
};
void SetClipWindowLinks(ClipWindowLinks links);

// Debug messages of the clip window: on for one clip when Ctrl, Alt and Z
// are held down as it is asked for. The keys are watched from the first
// call on (the main window makes it at start).
void WatchClipDebugKeys();
bool ClipDebugMessages();

// Shows the clip window modally. Does nothing while another clip window is
// open. A missing file: string 1 "File Not Found"; a clip that cannot be
// played: its message, and the window is not shown.
void PlayMediaClip(const ClipRequest& request);
// True while PlayMediaClip runs.
bool MediaClipOpen();
