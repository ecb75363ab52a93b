/*
 * Builds one question as a scrolling page of ordinary Qt controls, reads those controls into a
 * TUserAnswer and puts a stored answer back into them. ShowQuestionRich has to come first: it sets
 * the kind, the number of targets, the row records and the map from names to controls that the
 * other methods rely on. Controls are looked up by name, and a missing one reads as unchecked,
 * index -1 or empty text. Rows count from 1 in names and helpers but from 0 in rows_. The row
 * records translate between the shown order and the stored choice, answer or person.
 */
#include "session/UCompactView.h"

#include "foundation/UCommonFuncs.h"
#include "foundation/UiHooks.h"
#include "platform/NVShellOpen.h"
#include "session/UFormattedTextBrowser.h"
#include "session/UTextViewPresenters.h"
#include "session/engine/UBrowserEngine.h"
#include "shell/UGlyphs.h"
#include "testmodel/QVQuestions.h"
#include "testmodel/QVSessions.h"
#include "testmodel/QVTest.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>

namespace quorvina {

namespace {

// Dynamic property names. The first carries the resolved path of a jump button, the second the
// check box that belongs to a choice's label, so one handler can serve all such widgets.
const char *const kJumpPath = "jumpPath";
const char *const kBoxOfLabel = "boxOfLabel";

// A text browser as tall as its text: the page scrolls, the text does not.
void FitToDocument(TFormattedTextBrowser *browser)
{
    // Rounding up keeps the last line from being cut: a document 40.2 high in a frameless browser
    // gets 41 pixels. The height is set only when it differs, so a layout signal that changes
    // nothing does not cause another resize.
    auto fit = [browser](const QSizeF &size) {
        const int height = qCeil(size.height()) + 2 * browser->frameWidth();
        if (browser->height() != height || browser->minimumHeight() != height)
            browser->setFixedHeight(height);
    };
    QObject::connect(browser->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, browser,
                     fit);
    // The signal reports later changes only, so the present size has to be applied once by hand.
    fit(browser->document()->size());
}

// The lines of a memo's text (CR LF, CR and LF all end a line).
QStringList MemoLines(const QPlainTextEdit *memo)
{
    QString text = memo->toPlainText();
    // CR LF has to go first. If single CRs were replaced before it, one CR LF would become two
    // line ends and add an empty line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.split(QLatin1Char('\n'));
}

} // namespace

// The services pointer may be null; the media buttons then do nothing when clicked. The page
// widget and the question's browser made here live as long as the view, while the body below them
// is rebuilt for every question.
TCompactView::TCompactView(TTestBrowserEngine &engine, IBrowserServices *services, QWidget *parent)
    : QScrollArea(parent), engine_(engine), services_(services)
{
    setObjectName(QStringLiteral("rveQuestion"));
    setWidgetResizable(true);
    setFrameShape(QFrame::StyledPanel);
    QPalette page = palette();
    // Window takes the Base colour so that the page looks like a sheet of text instead of a
    // dialog's grey.
    page.setColor(QPalette::Window, page.color(QPalette::Base));
    setPalette(page);
    setBackgroundRole(QPalette::Base);
    // The page: the question's text, kept from question to question, and the body the
    // question's jumps and table are built in.
    page_ = new QWidget;
    page_->setObjectName(QStringLiteral("rveQuestionContents"));
    page_->setBackgroundRole(QPalette::Base);
    pageLayout_ = new QVBoxLayout(page_);
    pageLayout_->setContentsMargins(8, 8, 8, 8);
    pageLayout_->setSpacing(6);
    questionText_ = NewBrowser(page_);
    questionText_->setObjectName(QStringLiteral("QuestionText"));
    questionText_->hide();
    pageLayout_->addWidget(questionText_);
    setWidget(page_);
}

TCompactView::~TCompactView() = default;

// ---- building the document

void TCompactView::Name(const QString &name, QWidget *widget)
{
    // The object name is set even when the map already holds that name, because rveQuestionJump
    // tells picture, sound and film buttons apart by it.
    widget->setObjectName(name);
    // The first item of a name is the one found (the question's jumps come before the
    // choices' ones).
    if (!named_.contains(name))
        named_.insert(name, widget);
}

// Gives a browser that never scrolls by itself: both bars are off and its vertical policy is
// fixed, so its height must come from FitToDocument, which FillBrowser calls last. The transparent
// background lets the page's colour through.
TFormattedTextBrowser *TCompactView::NewBrowser(QWidget *parent)
{
    auto *browser = new TFormattedTextBrowser(parent);
    browser->setFrameShape(QFrame::NoFrame);
    browser->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    browser->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    browser->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    browser->viewport()->setAutoFillBackground(false);
    browser->setStyleSheet(QStringLiteral("background: transparent"));
    // A link is a name as the text carries it, for the opening rule to check.
    connect(browser, &TFormattedTextBrowser::linkClicked, this,
            [this](const QUrl &url) { OpenAttachment(LinkText(url), engine_.OwnerFile(), TestsFolder()); });
    return browser;
}

// A text of type 2 is converted first and shown as a document, as nothing or as plain lines,
// whichever the conversion reports. Other types skip the conversion and show their raw Text.
void TCompactView::FillBrowser(TFormattedTextBrowser *browser, const TNorvaneTextData &text, bool question)
{
    std::optional<TTextViewContent> formatted;
    if (text.TextType == 2)
        formatted = TextViewContentOf(text);
    if (formatted && formatted->Shows == TTextViewShows::Document) {
        browser->ShowDocument(*formatted->Document);
    } else if (formatted && formatted->Shows == TTextViewShows::Empty) {
        browser->ShowNothing();
    } else {
        browser->ShowPlainLines(formatted && formatted->Shows == TTextViewShows::PlainLines ? formatted->Text : text.Text);
        if (question) {
            // A plain question stands out from its choices.
            QTextCursor all(browser->document());
            all.select(QTextCursor::Document);
            QTextCharFormat weight;
            weight.setFontWeight(QFont::Bold);
            all.mergeCharFormat(weight);
        }
    }
    if (!question) {
        // In line with the plain choices; the room above and below stays for raised
        // and lowered text.
        QTextFrameFormat frame = browser->document()->rootFrame()->frameFormat();
        frame.setLeftMargin(0);
        frame.setRightMargin(0);
        browser->document()->rootFrame()->setFrameFormat(frame);
    }
    FitToDocument(browser);
}

// Only a type 2 text that converts to a document gets a browser; an empty one becomes an empty
// label. ShowQuestionRich tests the result for QLabel to decide whether a click on the text should
// work the box, so the widget's class matters to the caller.
QWidget *TCompactView::TextWidget(const TNorvaneTextData &text, QWidget *parent)
{
    if (text.TextType == 2 && TextViewContentOf(text).Shows == TTextViewShows::Document) {
        TFormattedTextBrowser *browser = NewBrowser(parent);
        FillBrowser(browser, text, false);
        return browser;
    }
    // A plain choice is a label: far cheaper than a browser of its own.
    QString plain = text.TextType == 2 && TextViewContentOf(text).Shows == TTextViewShows::Empty ? QString() : text.Text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    auto *label = new QLabel(plain, parent);
    // Without this QLabel would guess the format, and a choice that contains angle brackets could
    // be drawn as markup instead of as typed.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return label;
}

void TCompactView::AddJumps(const TNVRepresentationItem &item, QHBoxLayout *into, QWidget *parent)
{
    struct TJump {
        bool present;
        QString file;
        const char *name;
        TGlyph glyph;
        const char *hint;
    };
    // The file getters are called only for media the item has; the others get an empty name and no
    // button.
    const TJump jumps[] = {
        {item.HasImage(), item.HasImage() ? item.GetImageFile() : QString(), "Image", TGlyph::Picture, "Изображение"},
        {item.HasAudio(), item.HasAudio() ? item.GetAudioFile() : QString(), "Audio", TGlyph::Sound, "Аудио"},
        {item.HasVideo(), item.HasVideo() ? item.GetVideoFile() : QString(), "Video", TGlyph::Film, "Видео"},
    };
    for (const TJump &jump : jumps) {
        if (!jump.present)
            continue;
        auto *button = new QToolButton(parent);
        button->setAutoRaise(true);
        button->setIcon(GlyphIcon(jump.glyph, 24));
        button->setIconSize(QSize(24, 24));
        button->setToolTip(QString::fromUtf8(jump.hint));
        button->setCursor(Qt::PointingHandCursor);
        // The path is resolved against the test's own file now, while the button is built; the
        // click handler only reads it back.
        button->setProperty(kJumpPath, ResolveTestAttachmentPath(jump.file, engine_.OwnerFile()));
        Name(QString::fromLatin1(jump.name), button);
        connect(button, &QToolButton::clicked, this, [this, button] { rveQuestionJump(button); });
        into->addWidget(button);
    }
}

// Rebuilds the body for a question. choiceOrder gives the choice shown in each row: with 2, 0, 1
// the first row shows choice 2. The answer controls come up empty, so RestoreAnswer has to run
// after this, not before.
void TCompactView::ShowQuestionRich(const TQuestion &q, const std::vector<std::int32_t> &choiceOrder)
{
    // 1. a new document; the controls of the one before go with it
    named_.clear();
    rows_.clear();
    kind_ = q.Kind;
    // Single choice applies only when the question has a key whose KeyKind is at most 1. Without a
    // key several boxes may stay checked.
    radio_ = q.Key && q.Key->KeyKind <= 1;
    oneChoiceGuard_ = false;
    if (body_) {
        // Not deleted at once: the control whose signal led here may be in it.
        body_->hide();
        body_->deleteLater();
    }
    auto *document = new QWidget(page_);
    body_ = document;
    auto *layout = new QVBoxLayout(document);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    // 2. - 4. the question's content and the jumps for its media
    FillBrowser(questionText_, q, true);
    questionText_->show();
    if (q.HasImage() || q.HasAudio() || q.HasVideo()) {
        auto *jumps = new QHBoxLayout;
        jumps->setSpacing(12);
        AddJumps(q, jumps, document);
        jumps->addStretch(1);
        layout->addLayout(jumps);
    }

    // the table: an empty indent column, then everything else
    const TTest &test = engine_.Test();
    const QStringList options = IndexListWords(q.AnswerList);
    const QStringList targets = q.Kind == 7 ? IndexListWords(q.LeftItems) : QStringList();
    targets_ = int(targets.size());
    const bool peers = q.Kind == 17;
    // Kind 17 has one row for each of the engine's rows, which are people; the other kinds have
    // one for each word of the answer list.
    const std::int32_t n = peers ? std::int32_t(engine_.Rows().size()) : std::int32_t(options.size());
    auto *table = new QWidget(document);
    table->setObjectName(QStringLiteral("Choices"));
    named_.insert(table->objectName(), table);
    auto *grid = new QGridLayout(table);
    grid->setContentsMargins(0, 4, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(8);
    // The two stretches add up to 100, so this is the indent as a percentage of the width: kind 3
    // gives 15 and 85, kind 8 gives 5 and 95.
    const int indent = q.Kind <= 6 ? 15 : (q.Kind == 7 || q.Kind == 17) ? 10 : 5;
    grid->setColumnStretch(0, indent);
    grid->setColumnStretch(1, 100 - indent);
    table_ = table;
    layout->addWidget(table);

    // The empty first entry makes index 0 mean "nothing matched" and puts target k at index k + 1.
    // StoreAnswer takes that one off and RestoreAnswer adds it again. A word that leads to no
    // answer still gets an empty entry, otherwise the later targets would shift.
    QStringList targetItems{QString()};
    for (const QString &word : targets) {
        const auto index = IndexWordNumber(word);
        const TAnswer *a = index && *index >= 0 && *index < test.Answers->Count() ? test.Answers->Items(*index) : nullptr;
        targetItems.append(a ? a->Text : QString());
    }
    QStringList places;
    for (std::int32_t i = 1; i <= n; ++i)
        places.append(QString::number(i));

    // At least one row is built even without options, because a free-answer question needs a cell
    // for its input field.
    const std::int32_t rowCount = std::max(n, 1);
    for (std::int32_t i = 1; i <= rowCount; ++i) {
        TRichRow row;
        auto *cell = new QWidget(table);
        auto *line = new QHBoxLayout(cell);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        auto *content = new QVBoxLayout;
        content->setSpacing(4);
        grid->addWidget(new QWidget(table), i - 1, 0);
        grid->addWidget(cell, i - 1, 1);
        if (i <= n && peers) {
            const TChoiceRow &peer = engine_.Rows()[size_t(i - 1)];
            row.UserID = peer.UserID;
            auto *marks = new QComboBox(cell);
            // The order of these entries is part of the storing rule: index 0 is no mark, 1
            // positive, 2 negative, as StoreAnswer and RestoreAnswer expect.
            marks->addItems({QString(), kRichMarkPositive, kRichMarkNegative});
            marks->setMaxVisibleItems(3);
            Name(RowName(i), marks);
            line->addWidget(marks, 0, Qt::AlignVCenter);
            auto *caption = new QLabel(peer.Caption, cell);
            caption->setTextFormat(Qt::PlainText);
            caption->setWordWrap(true);
            content->addWidget(caption);
        } else if (i <= n) {
            // When choiceOrder is too short for this row, the row falls back to its natural
            // position, so row 3 shows choice 2.
            row.Choice = i - 1 < std::int32_t(choiceOrder.size()) ? choiceOrder[size_t(i - 1)] : i - 1;
            const TAnswer *a = ChoiceAt(test, options, row.Choice);
            // The answer's own index is kept beside the choice because ordering questions store
            // it. -1 marks a row whose choice leads to no answer; such a row keeps its control but
            // has no text.
            row.AnswerIndex = a ? a->Index() : -1;
            if (q.Kind <= 5) {
                auto *box = new QCheckBox(cell);
                box->setFixedWidth(20);
                Name(RowName(i), box);
                // clicked is used because it does not fire on setChecked, so restoring an answer
                // or clearing the other boxes does not lead back into OneChoiceClick.
                connect(box, &QCheckBox::clicked, this, [this, box] { OneChoiceClick(box); });
                line->addWidget(box, 0, Qt::AlignVCenter);
            } else if (q.Kind == 6) {
                auto *place = new QComboBox(cell);
                place->addItems(places);
                place->setMaxVisibleItems(int(n));
                // A filled QComboBox selects its first entry by itself. Resetting to -1 leaves the
                // place open, which AllRichChoicesOrdered reads as not yet ordered.
                place->setCurrentIndex(-1);
                place->setFixedWidth(50);
                Name(RowName(i), place);
                line->addWidget(place, 0, Qt::AlignVCenter);
            }
            if (a) {
                QWidget *text = TextWidget(*a, cell);
                content->addWidget(text);
                // A click on a choice's plain text is a click on its box.
                if (auto *label = qobject_cast<QLabel *>(text); label && q.Kind <= 5) {
                    // The box has to be registered under its row name before this lookup, which is
                    // why the control is built ahead of the text.
                    label->setProperty(kBoxOfLabel, QVariant::fromValue<QObject *>(FindNamedItem(RowName(i))));
                    label->installEventFilter(this);
                }
                if (a->HasImage() || a->HasAudio() || a->HasVideo()) {
                    auto *jumps = new QHBoxLayout;
                    jumps->setSpacing(12);
                    AddJumps(*a, jumps, cell);
                    jumps->addStretch(1);
                    content->addLayout(jumps);
                }
            }
            if (q.Kind == 7) {
                auto *slotLine = new QHBoxLayout;
                slotLine->setSpacing(8);
                // Every choice gets as many lists as there are targets, so one choice can be
                // matched with all of them.
                for (int j = 1; j <= targets_; ++j) {
                    auto *slot = new QComboBox(cell);
                    slot->addItems(targetItems);
                    slot->setMaxVisibleItems(targets_ + 1);
                    slot->setMinimumWidth(120);
                    slot->setSizeAdjustPolicy(QComboBox::AdjustToContents);
                    Name(SlotName(i, j), slot);
                    slotLine->addWidget(slot);
                }
                slotLine->addStretch(1);
                content->addLayout(slotLine);
            }
        }
        // The input field goes into the first row only, below the text of that row's choice if
        // there is one.
        if (i == 1 && q.Kind == 8) {
            auto *edit = new QLineEdit(cell);
            edit->setFixedWidth(250);
            edit->setMaxLength(1024);
            Name(QStringLiteral("FreeAnswer"), edit);
            content->addWidget(edit);
        } else if (i == 1 && q.Kind >= 9 && q.Kind <= 11) {
            auto *memo = new QPlainTextEdit(cell);
            memo->setFixedSize(q.Kind == 11 ? QSize(600, 400) : QSize(300, 200));
            memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            memo->setLineWrapMode(QPlainTextEdit::NoWrap);
            Name(QStringLiteral("FreeAnswer"), memo);
            content->addWidget(memo);
        }
        line->addLayout(content, 1);
        rows_.push_back(row);
    }
    layout->addStretch(1);

    pageLayout_->addWidget(document, 1);
    verticalScrollBar()->setValue(0);
    // This comes last because it acts on the new table, which starts out enabled whatever the
    // state of the one before.
    SetReadOnly(!engine_.ChoicePanelEnabled());
}

// ---- the named items

QWidget *TCompactView::FindNamedItem(const QString &name) const { return named_.value(name, nullptr); }

bool TCompactView::GetRichChecked(const QString &name) const
{
    const auto *box = qobject_cast<QCheckBox *>(FindNamedItem(name));
    return box && box->isChecked();
}

void TCompactView::SetRichChecked(const QString &name, bool checked)
{
    if (auto *box = qobject_cast<QCheckBox *>(FindNamedItem(name)))
        box->setChecked(checked);
}

int TCompactView::GetRichItemIndex(const QString &name) const
{
    const auto *list = qobject_cast<QComboBox *>(FindNamedItem(name));
    return list ? list->currentIndex() : -1;
}

void TCompactView::SetRichItemIndex(const QString &name, int index)
{
    // An index outside the list clears the selection instead of being passed on: with 4 places, -1
    // to 3 are accepted and a stored 4 shows as no place.
    if (auto *list = qobject_cast<QComboBox *>(FindNamedItem(name)))
        list->setCurrentIndex(index >= -1 && index < list->count() ? index : -1);
}

// kRichEdit reads the one-line field and trims it. The other modes read the memo and join its
// lines with semicolons: the lines "a", blank, "b" give "a;b" with kRichLines and "a;;b"
// otherwise.
QString TCompactView::GetRichText(const QString &name, int mode) const
{
    QWidget *item = FindNamedItem(name);
    if (mode == kRichEdit) {
        const auto *edit = qobject_cast<QLineEdit *>(item);
        return edit ? TrimBlanks(edit->text()) : QString();
    }
    const auto *memo = qobject_cast<QPlainTextEdit *>(item);
    if (!memo)
        return QString();
    QStringList lines = MemoLines(memo);
    QStringList entries;
    if (mode == kRichLines) {
        // Trimming serves only the test for blank lines; a line that is kept goes in with its
        // leading and trailing blanks.
        for (const QString &line : std::as_const(lines))
            if (!TrimBlanks(line).isEmpty())
                entries.append(line);
        return entries.join(QLatin1Char(';'));
    }
    // Every line keeps its place, an empty one as an empty entry; empty lines before the
    // first text and after the last one are not entries.
    qsizetype first = 0;
    qsizetype last = lines.size() - 1;
    // In a memo of blank lines first runs past last, so the second loop and the copying do nothing
    // and the result is an empty string.
    while (first <= last && TrimBlanks(lines.at(first)).isEmpty())
        ++first;
    while (last >= first && TrimBlanks(lines.at(last)).isEmpty())
        --last;
    for (qsizetype i = first; i <= last; ++i)
        entries.append(TrimBlanks(lines.at(i)).isEmpty() ? QString() : lines.at(i));
    return entries.join(QLatin1Char(';'));
}

void TCompactView::SetRichText(const QString &name, const QString &text, int mode)
{
    QWidget *item = FindNamedItem(name);
    if (mode == kRichEdit) {
        if (auto *edit = qobject_cast<QLineEdit *>(item))
            edit->setText(TrimBlanks(text));
        return;
    }
    auto *memo = qobject_cast<QPlainTextEdit *>(item);
    if (!memo)
        return;
    QStringList lines;
    for (const QString &entry : TrimBlanks(text).split(QLatin1Char(';')))
        if (!entry.isEmpty())
            lines.append(entry);
    memo->setPlainText(lines.join(QLatin1Char('\n')));
    memo->update();
}

std::int32_t TCompactView::ChoiceOfRow(int row) const
{
    return row >= 1 && row <= RowCount() ? rows_[size_t(row - 1)].Choice : -1;
}

// Returns 0 for "no row", which lets RestoreAnswer use the result as a condition. Negative choices
// are refused before the search, so an AnswerID of -1 cannot match a row that has no choice.
int TCompactView::RowOfChoice(std::int32_t c) const
{
    if (c < 0)
        return 0;
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].Choice == c)
            return int(i) + 1;
    return 0;
}

// ---- events

bool TCompactView::eventFilter(QObject *watched, QEvent *event)
{
    // click() is used rather than setChecked so that the clicked signal fires and OneChoiceClick
    // clears the other boxes. A box disabled by a refusal or by the read-only table ignores clicks
    // on its text as well.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        auto *box = qobject_cast<QCheckBox *>(watched->property(kBoxOfLabel).value<QObject *>());
        if (box && box->isEnabled() && box->isEnabledTo(this))
            box->click();
    }
    // The event goes on to the base class in either case, since QScrollArea follows the size of
    // its page through this same filter.
    return QScrollArea::eventFilter(watched, event);
}

void TCompactView::rveQuestionJump(QToolButton *jump)
{
    // An attachment without a resolved path, or a view without services, makes the click a quiet
    // no-op.
    const QString path = jump->property(kJumpPath).toString();
    if (path.isEmpty() || !services_)
        return;
    const QString name = jump->objectName();
    TTestBrowserEngine::Guard([&] {
        if (name == QLatin1String("Image"))
            services_->ShowImageFile(path, kImageCaption);
        else if (name == QLatin1String("Audio"))
            services_->PlayAudioFile(path);
        else if (name == QLatin1String("Video"))
            services_->PlayVideoFile(path);
    });
}

// Makes check boxes act as a single choice. The clicked box keeps the state the click gave it, so
// clicking a checked box again leaves nothing checked, which ValidateAnswer then reports.
void TCompactView::OneChoiceClick(QCheckBox *sender)
{
    if (!radio_ || kind_ > 5 || oneChoiceGuard_)
        return;
    oneChoiceGuard_ = true;
    std::int32_t choice = -1;
    for (int i = 1; i <= RowCount(); ++i)
        if (FindNamedItem(RowName(i)) == sender)
            choice = ChoiceOfRow(i);
    UncheckOtherChoices(choice);
    oneChoiceGuard_ = false;
}

void TCompactView::UncheckOtherChoices(std::int32_t choice)
{
    for (int i = 1; i <= RowCount(); ++i)
        if (ChoiceOfRow(i) != choice)
            SetRichChecked(RowName(i), false);
}

// Switches the answer controls one by one, unlike SetReadOnly, which switches the table around
// them. A control is usable only when both allow it. The media buttons are not touched here, and
// kinds 12 to 16 have no controls to switch.
void TCompactView::SetAnswerEnabled(bool enabled)
{
    auto set = [enabled](QWidget *w) {
        if (w)
            w->setEnabled(enabled);
    };
    if (kind_ <= 6 || kind_ == 17) {
        for (int i = 1; i <= RowCount(); ++i)
            set(FindNamedItem(RowName(i)));
    } else if (kind_ == 7) {
        for (int i = 1; i <= RowCount(); ++i)
            for (int j = 1; j <= targets_; ++j)
                set(FindNamedItem(SlotName(i, j)));
    } else if (kind_ >= 8 && kind_ <= 11) {
        set(FindNamedItem(QStringLiteral("FreeAnswer")));
    }
}

void TCompactView::SetReadOnly(bool readOnly)
{
    // The whole table at once: each control keeps its own state (a refusal's) for later.
    if (table_ && table_->isEnabled() == readOnly)
        table_->setEnabled(!readOnly);
}

// ---- checks

bool TCompactView::AnyRichChoiceChecked() const
{
    for (int i = 1; i <= RowCount(); ++i)
        if (GetRichChecked(RowName(i)))
            return true;
    return false;
}

bool TCompactView::AllRichChoicesOrdered() const
{
    for (int i = 1; i <= RowCount(); ++i)
        if (GetRichItemIndex(RowName(i)) < 0)
            return false;
    return true;
}

// Returns the first place met twice, counted from 0, or -1 when all differ. Places 0, 2, 2 give 2,
// which the message shows as 3. It needs every row to be ordered already, as two open rows would
// both read -1 and end the search with "no repeat".
int TCompactView::FindRepeatedRichPosition() const
{
    QSet<int> seen;
    for (int i = 1; i <= RowCount(); ++i) {
        const int p = GetRichItemIndex(RowName(i));
        if (seen.contains(p))
            return p;
        seen.insert(p);
    }
    return -1;
}

bool TCompactView::AllRichChoicesMatched() const
{
    for (int i = 1; i <= RowCount(); ++i) {
        bool matched = false;
        // Index 0 is the empty entry and -1 is no selection, so a real target starts at 1. One
        // filled slot is enough for the row.
        for (int j = 1; j <= targets_ && !matched; ++j)
            matched = GetRichItemIndex(SlotName(i, j)) > 0;
        if (!matched)
            return false;
    }
    return true;
}

bool TCompactView::RichFreeAnswerGiven(int mode) const
{
    QWidget *item = FindNamedItem(QStringLiteral("FreeAnswer"));
    // A missing field counts as answered, so validation does not hold the person up over something
    // that cannot be filled in.
    if (!item)
        return true;
    if (mode == kRichEdit) {
        const auto *edit = qobject_cast<QLineEdit *>(item);
        return !edit || !TrimBlanks(edit->text()).isEmpty();
    }
    const auto *memo = qobject_cast<QPlainTextEdit *>(item);
    return !memo || !TrimBlanks(memo->toPlainText()).isEmpty();
}

// Returns whether the answer may be accepted. With showMessages off the same checks run silently,
// which lets a caller ask without opening a box.
bool TCompactView::ValidateAnswer(const TQuestion &q, bool showMessages)
{
    QString message;
    const std::uint8_t kind = q.Kind;
    if (kind <= 5) {
        if (!AnyRichChoiceChecked())
            message = kMsgCheckOneChoice;
    } else if (kind == 6) {
        if (!AllRichChoicesOrdered()) {
            message = kMsgOrderAllChoices;
        } else {
            // Asked only after all rows have a place, as the search for repeats requires.
            const int repeated = FindRepeatedRichPosition();
            if (repeated >= 0)
                message = kMsgRepeatedPosition.arg(repeated + 1);
        }
    } else if (kind == 7) {
        if (!AllRichChoicesMatched())
            message = kMsgMatchEveryChoice;
    } else if (kind >= 8 && kind <= 11) {
        // The mode only tells the one-line field from the memo here, so kind 11 can use kRichLines
        // although it is stored with another mode.
        if (!RichFreeAnswerGiven(kind == 8 ? kRichEdit : kRichLines))
            message = kMsgTypeAnswer;
    }
    // Kind 17: no mark is an answer too; kinds 12 to 16 have nothing to check.
    if (message.isEmpty())
        return true;
    if (showMessages)
        ShowInformation(message);
    return false;
}

// ---- the answer model

void TCompactView::StoreAnswer(const TQuestion &q, TUserAnswer &r)
{
    auto addPair = [&r](std::int32_t v1, std::int32_t v2) {
        TDuplexInteger *pair = r.AnswerPairs->Add();
        pair->Value1 = v1;
        pair->Value2 = v2;
    };
    switch (q.Kind) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
        // Starting from -1 makes an unanswered question restore to no checked row. What is stored
        // is the choice, not the row: with the order 2, 0, 1 a check in row 1 gives AnswerID 2,
        // and the answer survives another shuffle.
        r.AnswerID = -1;
        for (int i = 1; i <= RowCount(); ++i)
            if (GetRichChecked(RowName(i))) {
                r.AnswerID = ChoiceOfRow(i);
                r.IsChoosen = true;
                break;
            }
        break;
    case 5:
        // The record may hold an earlier answer, so the pairs are emptied before the present ones
        // are added; the kinds below do the same.
        r.AnswerPairs->Clear();
        for (int i = 1; i <= RowCount(); ++i)
            if (GetRichChecked(RowName(i)))
                addPair(ChoiceOfRow(i), -1);
        r.IsChoosen = true;
        break;
    case 6:
        r.AnswerPairs->Clear();
        // Each pair is the answer's index and its place counted from 0: answer 5 put in the third
        // place is stored as (5, 2). Rows still without a place are left out.
        for (int i = 1; i <= RowCount(); ++i) {
            const int p = GetRichItemIndex(RowName(i));
            if (p >= 0)
                addPair(rows_[size_t(i - 1)].AnswerIndex, p);
        }
        r.IsChoosen = true;
        break;
    case 7:
        r.AnswerPairs->Clear();
        for (int i = 1; i <= RowCount(); ++i) {
            // The set is new for every row, so a target repeated within one choice is stored once
            // while several choices may share it. For choice 3, slots at 2, 0, 2 give the single
            // pair (1, 3).
            QSet<int> taken;
            for (int j = 1; j <= targets_; ++j) {
                const int v = GetRichItemIndex(SlotName(i, j));
                if (v > 0 && !taken.contains(v)) {
                    taken.insert(v);
                    addPair(v - 1, ChoiceOfRow(i));
                }
            }
        }
        r.IsChoosen = true;
        break;
    case 8:
        r.AnswerText = StoredText(GetRichText(QStringLiteral("FreeAnswer"), kRichEdit));
        r.IsChoosen = true;
        break;
    case 9:
    case 10:
    case 11:
        r.AnswerText = StoredText(GetRichText(QStringLiteral("FreeAnswer"), q.Kind == 11 ? kRichAllLines : kRichLines));
        r.IsChoosen = true;
        break;
    case 17:
        // Marks as the classic page stores them: (peer, -1) positive, (-1, peer) negative.
        r.AnswerPairs->Clear();
        for (int i = 1; i <= RowCount(); ++i) {
            const std::int32_t id = rows_[size_t(i - 1)].UserID;
            const int mark = GetRichItemIndex(RowName(i));
            if (id < 0 && mark <= 0)
                continue;
            if (mark == 1)
                addPair(id, -1);
            else if (mark == 2)
                addPair(-1, id);
        }
        r.IsChoosen = true;
        break;
    default:
        break; // kinds 12 to 16 have nothing to store
    }
}

void TCompactView::RestoreAnswer(const TQuestion &q, const TUserAnswer &r)
{
    // A refused question keeps the empty controls it was built with. The cases below only fill in
    // and do not clear, so they count on a page fresh from ShowQuestionRich.
    if (r.IsRefused)
        return;
    const auto &pairs = *r.AnswerPairs;
    switch (q.Kind) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
        if (const int row = RowOfChoice(r.AnswerID))
            SetRichChecked(RowName(row), true);
        break;
    case 5:
        for (int k = 0; k < pairs.Count(); ++k)
            if (const int row = RowOfChoice(pairs.Items(k)->Value1))
                SetRichChecked(RowName(row), true);
        break;
    case 6:
        // Each place goes to the row of the answer it belongs to.
        for (int k = 0; k < pairs.Count(); ++k) {
            const TDuplexInteger &pair = *pairs.Items(k);
            // Rows without an answer hold -1, hence the test for a non-negative value. A row that
            // already has a place is passed over, so if one answer stands in two rows, its second
            // pair goes to the second row.
            for (int i = 1; i <= RowCount(); ++i)
                if (pair.Value1 >= 0 && rows_[size_t(i - 1)].AnswerIndex == pair.Value1
                    && GetRichItemIndex(RowName(i)) < 0) {
                    SetRichItemIndex(RowName(i), pair.Value2);
                    break;
                }
        }
        break;
    case 7:
        for (int k = 0; k < pairs.Count(); ++k) {
            const TDuplexInteger &pair = *pairs.Items(k);
            const int row = RowOfChoice(pair.Value2);
            // Pairs whose choice is not shown, or whose target is outside the present list, are
            // dropped.
            if (!row || pair.Value1 < 0 || pair.Value1 >= targets_)
                continue;
            // Targets fill the first free slots in the order of the pairs, so gaps left between
            // slots close up. For the choice in row 1, targets 1 and then 0 set slot 1 to index 2
            // and slot 2 to index 1.
            for (int j = 1; j <= targets_; ++j)
                if (GetRichItemIndex(SlotName(row, j)) <= 0) {
                    SetRichItemIndex(SlotName(row, j), pair.Value1 + 1);
                    break;
                }
        }
        break;
    case 8:
        SetRichText(QStringLiteral("FreeAnswer"), r.AnswerText, kRichEdit);
        break;
    case 9:
    case 10:
        SetRichText(QStringLiteral("FreeAnswer"), r.AnswerText, kRichLines);
        break;
    case 11:
        SetRichText(QStringLiteral("FreeAnswer"), r.AnswerText, kRichAllLines);
        break;
    case 17:
        for (int k = 0; k < pairs.Count(); ++k) {
            const TDuplexInteger &pair = *pairs.Items(k);
            // The side that is not -1 names the person: (7, -1) sets the positive mark for person
            // 7 and (-1, 7) the negative one. A pair with -1 on both sides names nobody and is
            // skipped. If a person appears twice, the later pair wins.
            const bool positive = pair.Value1 != -1;
            const std::int32_t id = positive ? pair.Value1 : pair.Value2;
            if (id == -1)
                continue;
            for (int i = 1; i <= RowCount(); ++i)
                if (rows_[size_t(i - 1)].UserID == id)
                    SetRichItemIndex(RowName(i), positive ? 1 : 2);
        }
        break;
    default:
        break;
    }
}

} // namespace quorvina
