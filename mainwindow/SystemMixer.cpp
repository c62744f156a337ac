/*
 * Breaks a configurable command line into words in one left-to-right pass, where the open quote
 * character decides how each following character is read.
 */
#include "mainwindow/SystemMixer.h"

std::string SystemMixerCommand = "pavucontrol";

std::vector<std::string> SplitMixerCommand(const std::string& command) {
  std::vector<std::string> words;
  std::string word;
  // An opening quote sets this as well, so a pair of quotes with nothing between them still yields
  // an empty argument.
  bool inWord = false;
  char quote = 0;
  for (size_t i = 0; i < command.size(); ++i) {
    char c = command[i];
    if (quote) {
      if (c == quote) quote = 0;
      else if (c == '\\' && quote == '"' && i + 1 < command.size()) word += command[++i];
      else word += c;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      inWord = true;
    } else if (c == '\\' && i + 1 < command.size()) {
      word += command[++i];
      inWord = true;
    } else if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}
