// The enumerations and sets that the stored layout names by their words.
#pragma once

#include <QFlags>
#include <QObject>

namespace forms {
Q_NAMESPACE

enum TScrollCode {
  scLineUp = 0,
  scLineDown = 1,
  scPageUp = 2,
  scPageDown = 3,
  scPosition = 4,
  scTrack = 5,
  scTop = 6,
  scBottom = 7,
  scEndScroll = 8,
};
Q_ENUM_NS(TScrollCode)

enum TScrollBarKind { sbHorizontal, sbVertical };
Q_ENUM_NS(TScrollBarKind)

// The media-player control's buttons.
enum TMPBtnType {
  btPlay = 1 << 0,
  btPause = 1 << 1,
  btStop = 1 << 2,
  btNext = 1 << 3,
  btPrev = 1 << 4,
  btStep = 1 << 5,
  btBack = 1 << 6,
  btRecord = 1 << 7,
  btEject = 1 << 8,
};
Q_DECLARE_FLAGS(TButtonSet, TMPBtnType)
Q_FLAG_NS(TButtonSet)

enum TOpenOption {
  ofReadOnly = 1 << 0,
  ofOverwritePrompt = 1 << 1,
  ofHideReadOnly = 1 << 2,
  ofNoChangeDir = 1 << 3,
  ofShowHelp = 1 << 4,
  ofNoValidate = 1 << 5,
  ofAllowMultiSelect = 1 << 6,
  ofExtensionDifferent = 1 << 7,
  ofPathMustExist = 1 << 8,
  ofFileMustExist = 1 << 9,
  ofCreatePrompt = 1 << 10,
  ofShareAware = 1 << 11,
  ofNoReadOnlyReturn = 1 << 12,
  ofNoTestFileCreate = 1 << 13,
  ofNoNetworkButton = 1 << 14,
  ofNoLongNames = 1 << 15,
  ofOldStyleDialog = 1 << 16,
  ofNoDereferenceLinks = 1 << 17,
  ofEnableIncludeNotify = 1 << 18,
  ofEnableSizing = 1 << 19,
};
Q_DECLARE_FLAGS(TOpenOptions, TOpenOption)
Q_FLAG_NS(TOpenOptions)

// The colors a layout names: the desktop's own, or fixed ones.
enum TColor {
  clBtnFace,
  clBtnText,
  clWindow,
  clWindowText,
  clHighlight,
  clHighlightText,
  clBlack,
  clWhite,
};
Q_ENUM_NS(TColor)

enum TFontStyle { fsBold = 1 << 0, fsItalic = 1 << 1, fsUnderline = 1 << 2, fsStrikeOut = 1 << 3 };
Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
Q_FLAG_NS(TFontStyles)

// Text is Unicode throughout; the only character set is the default one.
enum TFontCharset { DEFAULT_CHARSET = 1 };
Q_ENUM_NS(TFontCharset)

// The window opens where it was designed; no other placement is offered.
enum TPosition { poDesigned };
Q_ENUM_NS(TPosition)

enum TFormBorderStyle { bsSizeable, bsNone };
Q_ENUM_NS(TFormBorderStyle)

enum TBorderIcon {
  biSystemMenu = 1 << 0,
  biMinimize = 1 << 1,
  biMaximize = 1 << 2,
  biHelp = 1 << 3
};
Q_DECLARE_FLAGS(TBorderIcons, TBorderIcon)
Q_FLAG_NS(TBorderIcons)

}  // namespace forms

Q_DECLARE_OPERATORS_FOR_FLAGS(forms::TButtonSet)
Q_DECLARE_OPERATORS_FOR_FLAGS(forms::TFontStyles)
Q_DECLARE_OPERATORS_FOR_FLAGS(forms::TBorderIcons)
Q_DECLARE_OPERATORS_FOR_FLAGS(forms::TOpenOptions)
