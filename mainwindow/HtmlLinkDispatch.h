// Carrying out a clicked link (ClassifyLink) through the main window.
//
// The window implements HtmlLinkHost; tests fake it. Window thread only.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "mainwindow/HtmlLinks.h"

class HtmlLinkHost {
public:
  virtual ~HtmlLinkHost() = default;
  // The folder of a content file (GetDataFileFolder), ending in '/'; "" when
  // not found.
  virtual std::string DataFileFolder(const std::string& name) = 0;
  // Shows folder + page (anchor kept) in a pane; the folder becomes the
  // pane's root for the page's own links and pictures.
  virtual void ShowPage(LinkPane pane, const std::string& folder, const std::string& page) = 0;
  virtual void AddPageHistory(const std::string& page) = 0;
  // Stops the current song and plays song n (a page that loads a song).
  virtual void PlaySongForPage(int song) = 0;
  virtual int CurrentSong() = 0;
  // A page-button command string (ParseButtonCommand).
  virtual void RunCommand(const std::string& command) = 0;
  // The clip window (stopping the song first; closing MIDI output 1 for a
  // MIDI clip); captionId 0 for none.
  virtual void PlayClip(const std::string& path, uint16_t captionId) = 0;
  // OpenWebAddress (http, https, mailto only).
  virtual void OpenAddress(const std::string& address) = 0;
  // A refused link's message.
  virtual void ShowRefusal(const std::string& text) = 0;
};

inline constexpr uint16_t kStrLinkRefused = 9902;

// The song whose HTMLLOAD= contents page is the page's file name (anchor
// included, any case), when HTMLPAGESCANLOADASONG= is on: the first such
// song that is not `currentSong`; 0 for none.
int SongForHtmlPage(const std::string& pagePath, int currentSong);

// Runs a clicked link. A page shown in the contents pane loads its song
// (SongForHtmlPage) and enters the page history. True when the link was
// one of ours (also when it was refused with a message); false for a link
// this program ignores.
bool HandleHtmlLink(std::string_view href, LinkPane from, HtmlLinkHost& host);
