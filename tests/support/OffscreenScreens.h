// The QApplication of a window test program on the offscreen platform with
// screens of its own (the platform's configuration file), made before the
// first test and gone after the last.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <string>

#include "shared/ui/TAlerterForm.h"

class OffscreenScreensEnvironment : public ::testing::Environment {
public:
  // `config`: the configuration's JSON, e.g. {"screens": [{...}]}.
  OffscreenScreensEnvironment(const char* program, const char* config) : program_(program), config_(config) {}

  void SetUp() override {
    const QString path =
        QDir::temp().filePath(QStringLiteral("kf_screens_%1_%2.json").arg(QString::fromStdString(program_)).arg(getpid()));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(config_.c_str());
    file.close();
    configPath_ = path.toStdString();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path).toUtf8());
    argv_[0] = program_.data();
    app_ = new QApplication(argc_, argv_);
  }
  void TearDown() override {
    TAlerterForm::DestroyInstance();
    delete app_;
    QFile::remove(QString::fromStdString(configPath_));
  }

private:
  std::string program_, config_, configPath_;
  int argc_ = 1;  // QApplication keeps a reference to it
  char* argv_[2] = {nullptr, nullptr};
  QApplication* app_ = nullptr;
};
