// Precompiled for every library and test program: the standard headers, Qt
// for targets that link Qt Widgets (QT_WIDGETS_LIB), GoogleTest for test
// programs. A model library does not link Qt Widgets, so it gets no Qt (nor
// Qt's keyword macros) from here.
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
#if defined(QT_WIDGETS_LIB)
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
