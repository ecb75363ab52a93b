#pragma once
// What a test shows before its first question (TTest::ShowIntroduction): the splash
// medium, then the information windows of its purpose, legal notice, introduction and
// instruction, in that order.
//
// The test model decides what is shown and in which order; the windows are behind
// ITestIntroductionViews, which the window layer implements (session/UInform.h), so a
// test of the model records the calls instead.

#include "foundation/UCommonValues.h"

#include <QString>

namespace quorvina {

inline const QString kPurposeTitle = QStringLiteral("О назначении теста");
inline const QString kLegalInfoTitle = QStringLiteral("Правовая информация");
inline const QString kIntroductionTitle = QStringLiteral("Вступление к тесту");
inline const QString kInstructionTitle = QStringLiteral("Инструкция к тесту");

class ITestIntroductionViews {
public:
    virtual ~ITestIntroductionViews() = default;
    // The splash media, as local paths the resolver gave (never empty).
    virtual void ShowSplashImage(const QString &path) = 0; // stays until closed
    virtual void PlayAudioFile(const QString &path) = 0;
    virtual void PlayVideoFile(const QString &path) = 0;
    // A modal information window; an empty text (or none) shows nothing. Links and
    // names in the text are taken relative to ownerFile (the test's file).
    virtual void ShowInformWindow(const QString &title, const TNorvaneTextData *text, int autoCloseSeconds,
                                  const QString &ownerFile) = 0;
};

} // namespace quorvina
