// Dialog-item message numbers understood by TXQForm::SendItemMessage (the
// system's values, which callers pass as they stand).
#pragma once
#include <cstdint>

inline constexpr uint32_t WM_SETTEXT = 12;
inline constexpr uint32_t WM_GETTEXT = 13;
inline constexpr uint32_t BM_GETCHECK = 240;
inline constexpr uint32_t BM_SETCHECK = 241;
inline constexpr uint32_t CB_ADDSTRING = 323;
inline constexpr uint32_t CB_GETCURSEL = 327;
inline constexpr uint32_t CB_GETLBTEXT = 328;
inline constexpr uint32_t CB_SETCURSEL = 334;
inline constexpr uint32_t LB_ADDSTRING = 384;
inline constexpr uint32_t LB_RESETCONTENT = 388;
inline constexpr uint32_t LB_SETSEL = 389;
inline constexpr uint32_t LB_SETCURSEL = 390;
inline constexpr uint32_t LB_GETCURSEL = 392;
inline constexpr uint32_t LB_GETTEXT = 393;
inline constexpr uint32_t LB_FINDSTRING = 399;
