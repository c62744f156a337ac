// Precompiled for every library and test program: the standard headers and,
// for targets that see Qt Widgets, Qt, and for test programs GoogleTest. A
// model library never sees Qt Widgets, so it gets no Qt (nor Qt's keyword
// macros) from here.
#pragma once
#ifdef __cplusplus
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#if __has_include(<QtWidgets/QWidget>)
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>
#include <QtWidgets/QDialog>
#include <QtWidgets/QApplication>
#endif
#ifdef KF_TESTDATA
#include <gtest/gtest.h>
#include <gmock/gmock.h>
#endif
#endif
