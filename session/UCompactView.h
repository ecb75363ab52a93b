#pragma once
// The compact page of the test-taking window: the whole question in one scrolling
// document. On top the question's text (formatted texts take pictures only from their own
// container, and a link opens through the opening rule), then jump buttons for its media,
// then the table "Choices": one row per choice with its own control, the choice's text and
// the jumps for its media.
//
// Every control has a name, found through a hash: "Choice<i>" is the control of row i
// (rows count from 1; a check box for kinds 0-5, a place list for kind 6, a mark list for
// kind 17), "Choice<i>-<j>" target slot j of a matching row, "FreeAnswer" the edit or memo
// of the typed kinds, "Image", "Audio" and "Video" the first jump of each medium. A name
// that is not in the document is skipped by every accessor.
//
// Each row knows the choice it shows, so an answer is stored and restored by its choice
// (or its peer), whatever row the choice stands on this time.

#include "session/UFormattedTextBrowser.h"
#include "session/engine/UBrowserServices.h"

#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QString>

#include <cstdint>
#include <vector>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QToolButton;
class QVBoxLayout;

namespace quorvina {

class TAnswer;
class TNorvaneTextData;
class TNVRepresentationItem;
class TTestBrowserEngine;

inline const QString kRichMarkPositive = QStringLiteral("Положительный выбор");
inline const QString kRichMarkNegative = QStringLiteral("Отрицательный выбор");
inline const QString kMsgCheckOneChoice = QStringLiteral("Вам необходимо отметить хотя бы один вариант ответа");
inline const QString kMsgOrderAllChoices = QStringLiteral("Вам необходимо упорядочить все варианты ответа");
inline const QString kMsgRepeatedPosition =
    QStringLiteral("Вы поместили два или более вариантов ответа в %1 позицию");
inline const QString kMsgMatchEveryChoice =
    QStringLiteral("Вам необходимо установить соответствие для каждого варианта ответа");
inline const QString kMsgTypeAnswer =
    QStringLiteral("Вам необходимо ввести ответ с клавиатуры в расположенном выше поле");

// How a typed answer goes into and out of "FreeAnswer": 1 the one-line edit, 2 the memo
// without empty lines, 3 the memo with its empty lines.
enum TRichTextMode : int { kRichEdit = 1, kRichLines = 2, kRichAllLines = 3 };

class TCompactView final : public QScrollArea, public ICompactPage {
    Q_OBJECT
public:
    // The page of the engine's session; services open the media (may be null).
    TCompactView(TTestBrowserEngine &engine, IBrowserServices *services, QWidget *parent = nullptr);
    ~TCompactView() override;

    // ICompactPage
    void ShowQuestionRich(const TQuestion &question, const std::vector<std::int32_t> &choiceOrder) override;
    void StoreAnswer(const TQuestion &question, TUserAnswer &record) override;
    void RestoreAnswer(const TQuestion &question, const TUserAnswer &record) override;
    void SetAnswerEnabled(bool enabled) override;
    bool ValidateAnswer(const TQuestion &question, bool showMessages) override;

    // A question whose time ran out is shown read-only.
    void SetReadOnly(bool readOnly);

    // ---- the named items of the document
    QWidget *FindNamedItem(const QString &name) const;
    bool GetRichChecked(const QString &name) const;
    void SetRichChecked(const QString &name, bool checked);
    int GetRichItemIndex(const QString &name) const;
    void SetRichItemIndex(const QString &name, int index);
    QString GetRichText(const QString &name, int mode) const;
    void SetRichText(const QString &name, const QString &text, int mode);

    // The rows of the table (at least one) and the choice position each shows (-1: none,
    // a peer row, or the row of a typed answer).
    int RowCount() const { return int(rows_.size()); }
    std::int32_t ChoiceOfRow(int row) const; // row from 1
    // The row (from 1) that shows choice position c, 0 when none does.
    int RowOfChoice(std::int32_t c) const;
    // The question's text and the table.
    TFormattedTextBrowser *QuestionText() const { return questionText_; }
    QWidget *ChoicesTable() const { return table_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct TRichRow {
        std::int32_t Choice = -1;      // the option position shown
        std::int32_t AnswerIndex = -1; // the test's answer index of that choice
        std::int32_t UserID = -1;      // peer rows: the peer's number
    };

    TFormattedTextBrowser *NewBrowser(QWidget *parent);
    void FillBrowser(TFormattedTextBrowser *browser, const TNorvaneTextData &text, bool question);
    QWidget *TextWidget(const TNorvaneTextData &text, QWidget *parent);
    void AddJumps(const TNVRepresentationItem &item, QHBoxLayout *into, QWidget *parent);
    void Name(const QString &name, QWidget *widget);
    void rveQuestionJump(QToolButton *jump);
    void OneChoiceClick(QCheckBox *sender);
    void UncheckOtherChoices(std::int32_t choice);
    bool AnyRichChoiceChecked() const;
    bool AllRichChoicesOrdered() const;
    int FindRepeatedRichPosition() const;
    bool AllRichChoicesMatched() const;
    bool RichFreeAnswerGiven(int mode) const;
    QString RowName(int row) const { return QStringLiteral("Choice%1").arg(row); }
    QString SlotName(int row, int slot) const { return QStringLiteral("Choice%1-%2").arg(row).arg(slot); }

    TTestBrowserEngine &engine_;
    IBrowserServices *services_;
    QHash<QString, QWidget *> named_;
    std::vector<TRichRow> rows_;
    std::uint8_t kind_ = 0;
    int targets_ = 0;
    bool radio_ = false;
    bool oneChoiceGuard_ = false;
    QWidget *page_ = nullptr;
    QVBoxLayout *pageLayout_ = nullptr;
    QPointer<QWidget> body_;
    QPointer<QWidget> table_;
    QPointer<TFormattedTextBrowser> questionText_;
};

} // namespace quorvina
