/*
 * Shows a test session in a dialog and passes what the person does to a TTestBrowserEngine, which
 * holds the session's state. Control handlers run through Do and timer ticks through Tick;
 * afterwards Sync copies the engine's rows, texts, labels and action states back into the
 * controls. busy_ marks a handler in progress and syncing_ a copy in progress, so a control
 * changed by code does not call the engine again. The engine's set-up waits for the first show,
 * and RunTestSession runs the form modally and then lets the engine finish the run.
 */
#include "session/UBrowser.h"

#include "foundation/UCommonFuncs.h"
#include "foundation/UiHooks.h"
#include "session/UBrowserWidgets.h"
#include "session/UCompactView.h"
#include "session/UInform.h"
#include "session/fImageView.h"
#include "session/fMediaPlayer.h"
#include "session/fRepresentationView.h"
#include "session/fTextView.h"
#include "shell/UFormAppearance.h"
#include "shell/UGlyphs.h"
#include "shell/UViewHelpers.h"
#include "shell/fDeveloperCard.h"
#include "testmodel/QVQuestions.h"
#include "testmodel/QVTest.h"

#include "ui_TestBrowserForm.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QTableWidget>
#include <QTextDocument>

namespace quorvina {

namespace {

// The windows a session opens on top of itself.
class TBrowserWindowServices final : public IBrowserServices {
public:
    void ShowInformWindow(const QString &title, const TNorvaneTextData *text, int seconds, const QString &ownerFile) override
    {
        // The namespace prefix is needed in these overrides: inside the class the plain name finds
        // the member itself, which hides the free function. Names in this text are resolved
        // against the tests folder, while ShowRepresentation below passes on the base folder its
        // caller gives.
        quorvina::ShowInformWindow(title, QString(), text, seconds, ownerFile, TestsFolder());
    }
    void ShowRepresentation(const TNVRepresentationItem *item, const QString &caption, const QString &ownerFile,
                            const QString &baseFolder) override
    {
        quorvina::ShowRepresentation(item, caption, ownerFile, baseFolder);
    }
    void ShowImageFile(const QString &path, const QString &caption) override { quorvina::ShowImageFile(path, caption, 1); }
    void PlayAudioFile(const QString &path) override { quorvina::PlayAudioFile(path); }
    void PlayVideoFile(const QString &path) override { quorvina::PlayVideoFile(path); }
    void ShowDeveloperCard(const TDeveloper *developer) override { quorvina::ShowDeveloperCard(developer); }
    void ShowHelp(int context) override { quorvina::ShowHelp(context); }
};

// A text from a test as a menu caption: "&" stands for itself, not for a mnemonic.
QString MenuCaption(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

// A tool tip that shows its text as written: a tip Qt would take for markup (a
// developer's name with "<b>", say) is escaped.
QString PlainToolTip(const QString &text)
{
    // The paragraph tag makes Qt treat the whole string as rich text, so the escaped characters
    // are shown as the ones written. A text that does not look like markup is returned as it is,
    // since escaping it would show the escapes.
    return Qt::mightBeRichText(text) ? QStringLiteral("<p>") + text.toHtmlEscaped() + QStringLiteral("</p>") : text;
}

// "short|long" hints: the short part is the tool tip, the long part the status tip.
void SetHint(QAction *action, const QString &hint)
{
    // Only the first bar splits, so the long part may hold bars of its own. "Back|Previous
    // question" has its bar at 4: the tip is "Back", the status "Previous question". Without a bar
    // both get the whole hint.
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    const QString tip = PlainToolTip(bar < 0 ? hint : hint.left(bar));
    const QString status = bar < 0 ? hint : hint.mid(bar + 1);
    if (action->toolTip() != tip)
        action->setToolTip(tip);
    if (action->statusTip() != status)
        action->setStatusTip(status);
}

// A label's text, set only when it changes (a label set anew repaints).
void SetLabel(QLabel *label, const QString &text)
{
    if (label->text() != text)
        label->setText(text);
}

// The question timer ticks five times a second and the session timer twice. A tick outside a
// running handler ends in a full Sync, which is why the code below writes a control only when its
// value differs.
constexpr int kQuestionTimerMs = 200;
constexpr int kSessionTimerMs = 500;
constexpr int kNotificationLines = 300;

} // namespace

// Builds the window but does not start the session: the engine learns its services, window and
// compact page here, while SetUp runs from the first showEvent. The form keeps the engine, so
// whatever needs the engine has to happen while the form exists.
TTestBrowserForm::TTestBrowserForm(TTest &test, const TUser *user, const TSessionAccount &record, bool resume,
                                   TAnswerAcceptedEvent onAnswerAccepted, QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TTestBrowserForm>()), services_(std::make_unique<TBrowserWindowServices>()),
      engine_(std::make_unique<TTestBrowserEngine>(test, user, record, resume, std::move(onAnswerAccepted))),
      placement_(QStringLiteral("TestBrowserForm"))
{
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    setProperty("helpContext", kBrowserHelpContext);
    engine_->SetServices(services_.get());
    engine_->SetWindow(this);
    // The compact page's document takes the place of the designer's empty scroll area.
    compactView_ = new TCompactView(*engine_, services_.get());
    // replaceWidget hands the old scroll area back without a parent, so it has to be deleted here.
    // The next line points the ui_ member at the new view, as it would otherwise refer to the
    // deleted widget.
    delete ui_->splitterCompact->replaceWidget(0, compactView_);
    ui_->rveQuestion = compactView_;
    engine_->SetCompactPage(compactView_);
    ui_->splitterCompact->setStretchFactor(0, 1); // the notification area keeps its width
    ui_->splitterCompact->setStretchFactor(1, 0);
    {
        // The comment gets a line of its own above the status bar, as wide as the page.
        auto *comments = new QHBoxLayout;
        comments->setContentsMargins(4, 2, 4, 2);
        comments->addWidget(new QLabel(QStringLiteral("Мой комментарий"), ui_->tabViewCompact));
        // The edit leaves the status layout before it joins the new row, so that one layout at a
        // time places it.
        ui_->layoutCompactStatus->removeWidget(ui_->editAnswerComments);
        comments->addWidget(ui_->editAnswerComments, 1);
        ui_->layoutCompact->insertLayout(ui_->layoutCompact->indexOf(ui_->sbCompact), comments);
    }

    // The two text views, docked.
    CreateTextView(questionView_);
    DockFormInPanel(questionView_, ui_->pnlQuestionTextView);
    CreateTextView(choiceView_);
    DockFormInPanel(choiceView_, ui_->pnlChoiceTextView);

    // Both timers are only created here; they start when the engine asks for it through
    // SetTimerActive.
    questionTimer_ = CreateUiTimer();
    sessionTimer_ = CreateUiTimer();

    pmAnswer_ = new QMenu(this);
    pmAnswer_->setObjectName(QStringLiteral("pmAnswer"));
    sequenceMenu_ = new QMenu(this);
    conformityMenu_ = new QMenu(this);
    tipsMenu_ = new QMenu(this);
    tipsMenu2_ = new QMenu(this);
    ui_->tbsubmenuSequence->setMenu(sequenceMenu_);
    ui_->tbsubmenuConformity->setMenu(conformityMenu_);
    ui_->tbsubmenuTips->setMenu(tipsMenu_);
    ui_->tbsubmenuTips2->setMenu(tipsMenu2_);

    // The notification area keeps the latest lines (the session keeps them all).
    ui_->memoMessages->setMaximumBlockCount(kNotificationLines);
    ui_->memoStatistics->setMaximumBlockCount(kNotificationLines);
    ui_->gridFreeAnswer->horizontalHeader()->setStretchLastSection(true);
    // Remembered because Sync switches editing off with NoEditTriggers when the time for a
    // question is up, and needs the designer's setting to switch it on again for the next one.
    gridEditTriggers_ = ui_->gridFreeAnswer->editTriggers();
    ui_->gridFreeAnswer->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    QPalette white = ui_->pnlDrawing->palette();
    white.setColor(QPalette::Window, Qt::white);
    ui_->pnlDrawing->setPalette(white);
    // A stretch of 0 lets the upper pane keep its height while the lower one takes what a resize
    // adds. The choice splitter below shares the added space 3 to 1.
    ui_->splitterQuestion->setStretchFactor(0, 0);
    ui_->splitterQuestion->setStretchFactor(1, 1);
    ui_->splitterChoice->setStretchFactor(0, 3);
    ui_->splitterChoice->setStretchFactor(1, 1);

    // SetUpActions comes first because the later steps work on the actions and buttons it
    // prepares. Connect follows once the controls have their texts and settings, so that preparing
    // them calls no handler.
    SetUpActions();
    LocalizeCaptions();
    ApplyCommonSettings(this);
    Connect();
    InstallHelpKey(this, kBrowserHelpContext);
}

TTestBrowserForm::~TTestBrowserForm()
{
    // Nothing reaches the engine while the controls go.
    busy_ = true;
    // busy_ alone would not be enough, because Tick still forwards ticks to the engine while it is
    // set; syncing_ stops both Do and Tick.
    syncing_ = true;
    questionTimer_.reset();
    sessionTimer_.reset();
    FreeTextView(questionView_);
    FreeTextView(choiceView_);
}

TChoiceListWidget *TTestBrowserForm::AnswerList() const { return ui_->AnswerList; }
TformTextView *TTestBrowserForm::QuestionTextView() const { return questionView_; }
TformTextView *TTestBrowserForm::ChoiceTextView() const { return choiceView_; }

void TTestBrowserForm::SetUpActions()
{
    // Links the engine's action numbers to the designer's actions, so SyncActions can walk them by
    // index. A number without an entry here, such as TipsMenu, has no action to set and is skipped
    // there.
    const std::pair<TBrowserAction, QAction *> map[] = {
        {TBrowserAction::QuestionBack, ui_->actQuestionBack},
        {TBrowserAction::QuestionForward, ui_->actQuestionForward},
        {TBrowserAction::DefAnswer, ui_->actDefAnswer},
        {TBrowserAction::AnswerRefuse, ui_->actAnswerRefuse},
        {TBrowserAction::KeyOne, ui_->actKeyOne},
        {TBrowserAction::KeyMany, ui_->actKeyMany},
        {TBrowserAction::KeySequence, ui_->actKeySequence},
        {TBrowserAction::AnswerUp, ui_->actAnswerUp},
        {TBrowserAction::AnswerDown, ui_->actAnswerDown},
        {TBrowserAction::KeyConformity, ui_->actKeyConformity},
        {TBrowserAction::PlusChoice, ui_->actPlusChoice},
        {TBrowserAction::MinusChoice, ui_->actMinusChoice},
        {TBrowserAction::ShowQuestionImage, ui_->actShowQuestionImage},
        {TBrowserAction::ShowQuestionAudio, ui_->actShowQuestionAudio},
        {TBrowserAction::ShowQuestionVideo, ui_->actShowQuestionVideo},
        {TBrowserAction::ShowQuestionOLEDocument, ui_->actShowQuestionOLEDocument},
        {TBrowserAction::ShowAnswerImage, ui_->actShowAnswerImage},
        {TBrowserAction::ShowAnswerAudio, ui_->actShowAnswerAudio},
        {TBrowserAction::ShowAnswerVideo, ui_->actShowAnswerVideo},
        {TBrowserAction::ShowAnswerOLEDocument, ui_->actShowAnswerOLEDocument},
        {TBrowserAction::WWW, ui_->actWWW},
        {TBrowserAction::EMail, ui_->actEMail},
        {TBrowserAction::Developer, ui_->actDeveloper},
    };
    for (const auto &[which, action] : map)
        actions_[size_t(which)] = action;

    QStyle *s = style();
    ui_->actQuestionBack->setIcon(s->standardIcon(QStyle::SP_ArrowBack));
    ui_->actQuestionForward->setIcon(s->standardIcon(QStyle::SP_ArrowForward));
    ui_->actAnswerUp->setIcon(s->standardIcon(QStyle::SP_ArrowUp));
    ui_->actAnswerDown->setIcon(s->standardIcon(QStyle::SP_ArrowDown));
    ui_->actDefAnswer->setIcon(s->standardIcon(QStyle::SP_DialogApplyButton));
    ui_->actDeveloper->setIcon(s->standardIcon(QStyle::SP_MessageBoxInformation));
    ui_->actWWW->setIcon(GlyphIcon(TGlyph::Globe, 20));
    ui_->actEMail->setIcon(GlyphIcon(TGlyph::Letter, 20));
    for (QAction *a : {ui_->actShowQuestionImage, ui_->actShowAnswerImage})
        a->setIcon(GlyphIcon(TGlyph::Picture, 20));
    for (QAction *a : {ui_->actShowQuestionAudio, ui_->actShowAnswerAudio})
        a->setIcon(GlyphIcon(TGlyph::Sound, 20));
    for (QAction *a : {ui_->actShowQuestionVideo, ui_->actShowAnswerVideo})
        a->setIcon(GlyphIcon(TGlyph::Film, 20));
    for (QAction *a : {ui_->actShowQuestionOLEDocument, ui_->actShowAnswerOLEDocument})
        a->setIcon(GlyphIcon(TGlyph::Document, 20));
    ui_->actKeyOne->setIcon(RowMarkIcon(TRowImage::KeyOne));
    ui_->actKeyMany->setIcon(RowMarkIcon(TRowImage::KeyMany));
    ui_->actKeySequence->setIcon(s->standardIcon(QStyle::SP_FileDialogListView));
    ui_->actKeyConformity->setIcon(RowMarkIcon(TRowImage::KeyConformity));
    ui_->actPlusChoice->setIcon(RowMarkIcon(TRowImage::PlusChoice));
    ui_->actMinusChoice->setIcon(RowMarkIcon(TRowImage::MinusChoice));
    // The document actions do nothing: there are no documents to show.
    ui_->actShowQuestionOLEDocument->setVisible(false);
    // SyncActions passes over these two, so the visibility the engine reports cannot bring them
    // back.
    ui_->actShowAnswerOLEDocument->setVisible(false);

    // A button with a default action triggers that action and takes its text, icon and enabled
    // state. Connect therefore has to handle the action only, whichever button is pressed.
    // Visibility is not taken over and is set in SyncActions.
    ui_->btnKeyOne->setDefaultAction(ui_->actKeyOne);
    ui_->btnKeyMany->setDefaultAction(ui_->actKeyMany);
    ui_->btnAnswerUp->setDefaultAction(ui_->actAnswerUp);
    ui_->btnAnswerDown->setDefaultAction(ui_->actAnswerDown);
    ui_->btnPlusChoice->setDefaultAction(ui_->actPlusChoice);
    ui_->btnMinusChoice->setDefaultAction(ui_->actMinusChoice);
    ui_->btnAnswerRefuse->setDefaultAction(ui_->actAnswerRefuse);
    ui_->btnDefAnswer->setDefaultAction(ui_->actDefAnswer);
    // The second pair of buttons shares the actions of the first, so both pages run the same
    // handlers and show the same state.
    ui_->btnAnswerRefuse2->setDefaultAction(ui_->actAnswerRefuse);
    ui_->btnDefAnswer2->setDefaultAction(ui_->actDefAnswer);
    ui_->btnMainDone->setDefaultAction(ui_->actMainDone);
    ui_->btnMainCancel->setDefaultAction(ui_->actMainCancel);
    ui_->btnMainHelp->setDefaultAction(ui_->actMainHelp);
    // The icon is copied at this moment, so these two lines have to stay below those that give the
    // actions their icons.
    ui_->tbsubmenuSequence->setIcon(ui_->actKeySequence->icon());
    ui_->tbsubmenuConformity->setIcon(ui_->actKeyConformity->icon());
    // The keyboard reaches the actions wherever the focus is in the window.
    addActions({ui_->actDefAnswer, ui_->actAnswerRefuse, ui_->actQuestionBack, ui_->actQuestionForward});
}

// Sets the captions that do not depend on the test. An action's tool tip set here stays until the
// engine reports a non-empty hint for it, which SyncActions then writes over it.
void TTestBrowserForm::LocalizeCaptions()
{
    setWindowTitle(kBrowserCaption);
    ui_->toolbarQuestionMultimedia->setWindowTitle(QStringLiteral("Мультимедиа-данные вопроса"));
    ui_->toolbarAnswerMultimedia->setWindowTitle(QStringLiteral("Мультимедиа-данные ответа"));
    ui_->ToolbarAnswer->setWindowTitle(QStringLiteral("Ответ"));
    const std::pair<QAction *, const char *> actions[] = {
        {ui_->actQuestionBack, "Предыдущий вопрос"},
        {ui_->actQuestionForward, "Следующий вопрос"},
        {ui_->actDeveloper, "О разработчике теста"},
        {ui_->actWWW, "Интернет-сайт разработчика теста"},
        {ui_->actEMail, "Письмо разработчику теста"},
        {ui_->actShowQuestionImage, "Изображение к вопросу"},
        {ui_->actShowQuestionAudio, "Аудио к вопросу"},
        {ui_->actShowQuestionVideo, "Видео к вопросу"},
        {ui_->actShowQuestionOLEDocument, "OLE-документ к вопросу"},
        {ui_->actShowAnswerImage, "Изображение к варианту ответа"},
        {ui_->actShowAnswerAudio, "Аудио к варианту ответа"},
        {ui_->actShowAnswerVideo, "Видео к варианту ответа"},
        {ui_->actShowAnswerOLEDocument, "OLE-документ к варианту ответа"},
        {ui_->actAnswerUp, "Передвинуть выше"},
        {ui_->actAnswerDown, "Передвинуть ниже"},
        {ui_->actKeyOne, "Выбрать"},
        {ui_->actKeyMany, "Выбрать"},
        {ui_->actKeySequence, "Упорядочить"},
        {ui_->actKeyConformity, "Установить соответствие"},
        {ui_->actPlusChoice, "Положительный выбор"},
        {ui_->actMinusChoice, "Отрицательный выбор"},
        {ui_->actDefAnswer, "Отвечаю"},
        {ui_->actAnswerRefuse, "Я не знаю"},
        {ui_->actMainDone, "Завершить"},
        {ui_->actMainCancel, "Прервать"},
        {ui_->actMainHelp, "Помощь"},
    };
    for (const auto &[action, text] : actions) {
        action->setText(QString::fromUtf8(text));
        action->setToolTip(QString::fromUtf8(text));
    }
    ui_->tbsubmenuSequence->setText(QStringLiteral("Упорядочить"));
    ui_->tbsubmenuConformity->setText(QStringLiteral("Установить соответствие"));
    ui_->tbsubmenuTips->setText(QStringLiteral("Советы"));
    ui_->tbsubmenuTips2->setText(QStringLiteral("Советы"));
    ui_->AnswerList->setToolTip(QStringLiteral("Список вариантов ответа"));
    // The two columns match what SyncRows writes: the caption in column 0 and the mark in column
    // 1.
    ui_->AnswerList->setHeaderLabels({QStringLiteral("Вариант ответа"), QStringLiteral("Мой ответ")});
    ui_->labelComments->setText(QStringLiteral("Мой комментарий"));
    ui_->labelHeaderInformation->setText(QStringLiteral("Информация"));
    ui_->labelTestSession->setText(QStringLiteral("Сеанс тестирования"));
    ui_->labelAnswer->setText(QStringLiteral("Ответ на вопрос"));
    ui_->labelStarted->setText(QStringLiteral("Начат:"));
    ui_->labelSessionElapsed->setText(QStringLiteral("Прошло:"));
    ui_->labelAnswerElapsed->setText(QStringLiteral("Прошло:"));
    ui_->labelSessionLeft->setText(QStringLiteral("Осталось:"));
    ui_->labelAnswerLeft->setText(QStringLiteral("Осталось:"));
    ui_->btnOK->setText(QStringLiteral("Завершить"));
    ui_->btnCancel->setText(QStringLiteral("Прервать"));
    ui_->btnHelp->setText(QStringLiteral("Помощь"));
    ui_->vtiNotifications->setText(QStringLiteral("Область уведомлений"));
}

// Ties each control to an engine handler. The lambdas hold a reference to the engine object
// itself, which the form owns, and have the form as context, so Qt drops the connections when the
// form goes.
void TTestBrowserForm::Connect()
{
    TTestBrowserEngine &e = *engine_;
    // Wraps a handler in Do, so a trigger that arrives while another handler runs is dropped. The
    // signal is triggered, which setChecked does not emit, so a check mark written by SyncActions
    // does not come back as a command.
    auto on = [this](QAction *action, std::function<void()> handler) {
        connect(action, &QAction::triggered, this, [this, handler] { Do(handler); });
    };
    on(ui_->actKeyOne, [&e] { e.actKeyOneExecute(); });
    on(ui_->actKeyMany, [&e] { e.actKeyManyExecute(); });
    on(ui_->actAnswerUp, [&e] { e.actAnswerUpExecute(); });
    on(ui_->actAnswerDown, [&e] { e.actAnswerDownExecute(); });
    // Plus and minus share one engine method; the argument is false for plus and true for minus.
    on(ui_->actPlusChoice, [&e] { e.actPlusChoiceExecute(false); });
    on(ui_->actMinusChoice, [&e] { e.actPlusChoiceExecute(true); });
    on(ui_->actShowQuestionImage, [&e] { e.actShowQuestionImageExecute(); });
    on(ui_->actShowQuestionAudio, [&e] { e.actShowQuestionAudioExecute(); });
    on(ui_->actShowQuestionVideo, [&e] { e.actShowQuestionVideoExecute(); });
    on(ui_->actShowAnswerImage, [&e] { e.actShowAnswerImageExecute(); });
    on(ui_->actShowAnswerAudio, [&e] { e.actShowAnswerAudioExecute(); });
    on(ui_->actShowAnswerVideo, [&e] { e.actShowAnswerVideoExecute(); });
    on(ui_->actWWW, [&e] { e.actWWWExecute(); });
    on(ui_->actEMail, [&e] { e.actEMailExecute(); });
    on(ui_->actDeveloper, [&e] { e.actDeveloperExecute(); });
    on(ui_->actMainHelp, [&e] { e.btnHelpClick(); });
    // The commands that leave or take the answer: a line still in the grid's editor is
    // part of it (a tool button takes no focus, so the editor would keep its text).
    auto leaving = [this](QAction *action, std::function<void()> handler) {
        // The commit has to come before Do. It reaches the engine through itemChanged and a Do of
        // its own, which would be dropped if busy_ were already set by this command, and the last
        // typed line would be missing from the answer.
        connect(action, &QAction::triggered, this, [this, handler] {
            CommitOpenEditor();
            Do(handler);
        });
    };
    leaving(ui_->actDefAnswer, [&e] { e.actDefAnswerExecute(); });
    leaving(ui_->actQuestionBack, [&e] { e.actQuestionBackExecute(); });
    leaving(ui_->actQuestionForward, [&e] { e.actQuestionForwardExecute(); });
    leaving(ui_->actMainDone, [&e] { e.btnOKClick(); });
    on(ui_->actMainCancel, [&e] { e.actMainCancelExecute(); });
    // This action also needs its check state. Qt changes a checkable action before it emits
    // triggered, so checked is the new state; if the engine decides otherwise, the Sync after the
    // handler puts the mark back.
    connect(ui_->actAnswerRefuse, &QAction::triggered, this, [this](bool checked) {
        Do([this, checked] { engine_->actAnswerRefuseExecute(checked); });
    });
    connect(ui_->btnHelp, &QPushButton::clicked, this, [this] { Do([this] { engine_->btnHelpClick(); }); });
    connect(ui_->btnOK, &QPushButton::clicked, this, [this] {
        CommitOpenEditor();
        Do([this] { engine_->btnOKClick(); });
    });
    connect(ui_->btnCancel, &QPushButton::clicked, this, [this] { Do([this] { engine_->btnCancelClick(); }); });

    TChoiceListWidget *list = ui_->AnswerList;
    connect(list, &QTreeWidget::currentItemChanged, this, [this, list](QTreeWidgetItem *current) {
        // The engine knows rows by index: the third item gives 2, and no current item gives -1.
        // Changes made by SyncRows do not arrive here, because it blocks the list's signals.
        const int row = current ? list->indexOfTopLevelItem(current) : -1;
        Do([this, row] { engine_->AnswerListSelectItem(row); });
    });
    connect(list, &TChoiceListWidget::RightButton, this, [this](bool ctrl) {
        // Two separate steps: the click goes to the engine first, and the popup is built after Do
        // has ended. Inside Do busy_ would be set and ShowAnswerPopup would return without a menu.
        Do([this, ctrl] { engine_->AnswerListRightClick(ctrl); });
        TTestBrowserEngine::Guard([this] { ShowAnswerPopup(); });
    });
    connect(list, &TChoiceListWidget::RowDoubleClicked, this, [this] { Do([this] { engine_->AnswerListDblClick(); }); });
    connect(list, &TChoiceListWidget::InsertKey, this, [this](bool ctrl) {
        Do([this, ctrl] { engine_->AnswerListKeyDown(Qt::Key_Insert, ctrl); });
    });
    connect(list, &TChoiceListWidget::RowDropped, this, [this](int source, int target) {
        // The engine decides what a drop does to the order. The list shows the result when
        // SyncRows compares the engine's rows with those on the screen.
        Do([this, source, target] { engine_->AnswerListEndDrag(source, target); });
    });

    connect(ui_->gridFreeAnswer, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        // Row and text are copied before the engine is called, so the handler does not depend on
        // an item that the grid may replace meanwhile.
        const int row = item->row();
        const QString text = item->text();
        Do([this, row, text] { engine_->gridFreeAnswerEdited(row, text); });
    });
    connect(ui_->memoEssay, &QPlainTextEdit::textChanged, this, [this] {
        // The engine gets the whole text on each change, not the difference. It then holds the
        // same text as the editor, so the Sync that follows leaves the editor and its cursor
        // alone.
        const QString text = ui_->memoEssay->toPlainText();
        Do([this, text] { engine_->memoEssayChange(text); });
    });
    // Both pages have an edit for the same comment. textEdited reports typing only, not setText,
    // so when Sync copies the text into the other page's edit, that one does not report it back.
    for (QLineEdit *edit : {ui_->editUserComments, ui_->editAnswerComments})
        connect(edit, &QLineEdit::textEdited, this, [this](const QString &text) {
            Do([this, text] { engine_->editUserCommentsChange(text); });
        });

    // The menus are made when they open, under the same guard as every handler.
    connect(sequenceMenu_, &QMenu::aboutToShow, this, [this] {
        // Guard is used directly here and not through Do, because FillMenu returns at once while
        // busy_ is set and the menu would open without its new items. The item chosen later does
        // go through Do.
        TTestBrowserEngine::Guard([this] {
            FillMenu(sequenceMenu_, engine_->MakeSequenceVariants(), [this](int tag) { engine_->SetKeySequence(tag); });
        });
    });
    connect(conformityMenu_, &QMenu::aboutToShow, this, [this] {
        TTestBrowserEngine::Guard([this] {
            FillMenu(conformityMenu_, engine_->MakeConformityVariants(), [this](int tag) { engine_->SetKeyConformity(tag); });
        });
    });
    for (QMenu *menu : {tipsMenu_, tipsMenu2_})
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            TTestBrowserEngine::Guard(
                [this, menu] { FillMenu(menu, engine_->BuildTipsMenu(), [this](int tag) { engine_->ShowTip(tag); }); });
        });

    // The ticks reach the engine's timer handlers.
    questionTimer_->OnTimer = [this] { Tick([this] { engine_->QuestionTimerTimer(); }); };
    // Timers use Tick and not Do, so that time is still counted while a handler keeps a box open.
    sessionTimer_->OnTimer = [this] { Tick([this] { engine_->TestTimerTimer(); }); };
    // The window sees the keys before its controls.
    qApp->installEventFilter(this);
}

// Replaces a menu's items by the engine's, each of which calls onItem with its tag when chosen.
// While a handler runs the menu keeps its earlier items. Clearing also deletes the old actions the
// menu owns, and their connections with them.
void TTestBrowserForm::FillMenu(QMenu *menu, const std::vector<TBrowserMenuItem> &items,
                                const std::function<void(int)> &onItem)
{
    if (busy_)
        return;
    menu->clear();
    for (const TBrowserMenuItem &item : items) {
        QAction *action = menu->addAction(MenuCaption(item.Caption));
        action->setData(item.Tag);
        // Only a checked item is made checkable, so the others show no empty box. This has to come
        // before setChecked, which does nothing on an action that is not checkable.
        action->setCheckable(item.Checked);
        action->setChecked(item.Checked);
        action->setEnabled(item.Enabled);
        // The tag and onItem are captured by value because the action outlives this call, while
        // the vector and the function passed in may be temporaries of the caller.
        const int tag = item.Tag;
        connect(action, &QAction::triggered, this, [this, onItem, tag] { Do([onItem, tag] { onItem(tag); }); });
    }
}

void TTestBrowserForm::ShowAnswerPopup()
{
    if (busy_ || !engine_->HasAnswerPopup())
        return;
    const TQuestion *q = engine_->QuestionAt(engine_->Position());
    // Decides once, when the popup opens, where the chosen tag goes: to SetKeySequence for a
    // question of kind 6, otherwise, also when there is no question, to SetKeyConformity.
    const bool order = q && q->Kind == 6;
    FillMenu(pmAnswer_, engine_->pmAnswerPopup(), [this, order](int tag) {
        if (order)
            engine_->SetKeySequence(tag);
        else
            engine_->SetKeyConformity(tag);
    });
    // popup returns at once and does not wait for a choice, so the guard around this call has
    // ended by the time an item is chosen; the item's own Do covers that.
    if (!pmAnswer_->isEmpty())
        pmAnswer_->popup(QCursor::pos());
}

// The way a person's action reaches the engine: one step at a time, then the controls are brought
// up to date.
void TTestBrowserForm::Do(const std::function<void()> &handler)
{
    // A call that comes too early is dropped, not queued. busy_ stops events that arrive while a
    // handler has a box open, syncing_ those caused by Sync writing to the controls.
    if (busy_ || syncing_)
        return;
    busy_ = true;
    TTestBrowserEngine::Guard([this, &handler] { engine_->RunStep(handler); });
    busy_ = false;
    // Runs even if the handler closed the window: done hides the dialog and ends exec, but the
    // form still exists until RunTestSession leaves its scope.
    Sync();
}

// Runs a timer handler. Unlike Do it does not use RunStep, and it does not drop the tick when
// another handler is running.
void TTestBrowserForm::Tick(const std::function<void()> &handler)
{
    if (syncing_)
        return;
    if (busy_) {
        // A box of a handler is open: the engine only counts the tick (a time-out or the
        // deadline waits for it to close); the labels follow.
        TTestBrowserEngine::Guard(handler);
        // Only the labels are refreshed, since the handler underneath has not finished and the
        // rest may be half changed. Its own Sync updates everything once it ends.
        SyncLabels();
        return;
    }
    busy_ = true;
    TTestBrowserEngine::Guard(handler);
    busy_ = false;
    Sync();
}

// Takes over the text that is still in the free-answer grid's editor. Call it before Do, not
// inside it: with busy_ set it returns without doing anything.
void TTestBrowserForm::CommitOpenEditor()
{
    QTableWidget *grid = ui_->gridFreeAnswer;
    if (busy_ || syncing_)
        return;
    // The open editor of the current cell, if any (the grid sets no widgets of its own).
    QWidget *editor = grid->indexWidget(grid->currentIndex());
    QAbstractItemDelegate *delegate = grid->itemDelegateForIndex(grid->currentIndex());
    if (!editor || !delegate)
        return;
    // What the editor holds goes to its row (and the engine), then the editor closes.
    emit delegate->commitData(editor);
    // By now commitData has made the grid store the text in its item, and itemChanged has passed
    // it to the engine. NoHint closes the editor without opening one in the next cell.
    emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

// Installed on the application, so it sees the events of every window. It looks only at key
// presses for widgets inside this form; keys typed in other dialogs or in an open menu, which are
// windows of their own, pass through. isWidgetType also makes the cast below valid.
bool TTestBrowserForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->window() == this && !busy_ && !syncing_) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const int code = key->key();
        // Escape counts with or without modifiers; the arrows and Enter only with Ctrl. A plain
        // Left therefore still moves the cursor in an edit, while Ctrl+Left goes to the engine.
        const bool ours = code == Qt::Key_Escape
                          || ((key->modifiers() & Qt::ControlModifier)
                              && (code == Qt::Key_Left || code == Qt::Key_Right || code == Qt::Key_Return
                                  || code == Qt::Key_Enter));
        if (ours) {
            // The Ctrl keys may leave or take the answer, so the open editor's text is stored
            // first. Escape does not store it.
            if (code != Qt::Key_Escape)
                CommitOpenEditor();
            // Stays false if Do drops the call or the engine has no use for the key. The key then
            // goes on to the control as usual; an Escape that no control takes makes QDialog
            // reject, which ends in done and its question to the engine.
            bool used = false;
            const Qt::KeyboardModifiers modifiers = key->modifiers();
            Do([this, code, modifiers, &used] { used = engine_->FormKeyDown(code, modifiers); });
            if (used)
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TTestBrowserForm::SetUpNow()
{
    // The check makes a repeated call harmless: the engine is set up once. Going through Do also
    // fills the controls for the first time, by the Sync at its end.
    if (!engine_->SetUpDone())
        Do([this] { engine_->SetUp(); });
}

// ---- the controls from the engine

// The labels (test texts plain).
void TTestBrowserForm::SyncLabels()
{
    // Each time value goes to two labels, one for each page, so both are current whichever page is
    // shown. This runs on every tick, and SetLabel leaves the unchanged ones alone.
    const TBrowserLabels &l = engine_->Labels();
    SetLabel(ui_->labelQuestionNo, l.QuestionNo);
    SetLabel(ui_->labelAssessmentName, l.AssessmentName);
    SetLabel(ui_->SessionBeginST, l.SessionBegin);
    SetLabel(ui_->labelSessionTimeStarted, l.SessionBegin);
    SetLabel(ui_->TestFromStartST, l.SessionElapsed);
    SetLabel(ui_->labelSessionTimeElapsed, l.SessionElapsed);
    SetLabel(ui_->TestForEndST, l.SessionLeft);
    SetLabel(ui_->labelSessionTimeLeft, l.SessionLeft);
    SetLabel(ui_->QuestionFromStartST, l.QuestionElapsed);
    SetLabel(ui_->labelQuestionTimeElapsed, l.QuestionElapsed);
    SetLabel(ui_->QuestionForEndST, l.QuestionLeft);
    SetLabel(ui_->labelQuestionTimeLeft, l.QuestionLeft);
}

// Copies the engine's state into the controls, after each step and each ordinary tick. It goes one
// way only: syncing_ stays set to the end, so signals from the controls written here are dropped
// by Do, and a nested call returns at once.
void TTestBrowserForm::Sync()
{
    if (syncing_)
        return;
    syncing_ = true;
    // What the action list's update does when the window is idle.
    engine_->AnswersActionListUpdate();
    const TTestBrowserEngine &e = *engine_;
    const bool compact = e.Compact();
    ui_->pagesView->setCurrentWidget(compact ? ui_->tabViewCompact : ui_->tabViewOldQuorvina2005);

    SyncLabels();
    SyncActions();

    // the question's text and the choice's text
    if (e.QuestionSerial() != shownQuestion_) {
        // The serial tells whether the text was replaced since it was last shown. Without it the
        // question timer alone would load the view anew five times a second.
        shownQuestion_ = e.QuestionSerial();
        if (questionView_ && e.QuestionTextItem()) {
            // The link context comes before the text, so the view already knows the owner file and
            // folder when the new text arrives.
            questionView_->SetLinkContext(e.OwnerFile(), TestsFolder());
            questionView_->ShowTextData(e.QuestionTextItem());
        }
    }
    if (e.ChoiceTextSerial() != shownChoice_) {
        shownChoice_ = e.ChoiceTextSerial();
        if (choiceView_ && e.ChoiceTextItem()) {
            choiceView_->SetLinkContext(e.OwnerFile(), TestsFolder());
            choiceView_->ShowTextData(e.ChoiceTextItem());
        } else if (choiceView_) {
            // A new serial without an item means that there is no text for the choice now. An
            // empty text is shown so that the previous choice's text does not stay.
            TNorvaneTextData nothing;
            nothing.TextType = 0;
            choiceView_->ShowTextData(&nothing);
        }
    }

    // the answer panel
    switch (e.Panel()) {
    case TAnswerPanel::Choice:
        ui_->stackAnswerPanels->setCurrentWidget(ui_->panelSelectiveAnswer);
        break;
    case TAnswerPanel::FreeGrid:
        ui_->stackAnswerPanels->setCurrentWidget(ui_->gridFreeAnswer);
        break;
    case TAnswerPanel::Essay:
        ui_->stackAnswerPanels->setCurrentWidget(ui_->memoEssay);
        break;
    case TAnswerPanel::Drawing:
        ui_->stackAnswerPanels->setCurrentWidget(ui_->pnlDrawing);
        break;
    }
    // The choice panel is disabled as a whole, while the grid and the essay below only become
    // read-only, so a long answer can still be scrolled and read.
    ui_->panelSelectiveAnswer->setEnabled(e.ChoicePanelEnabled());
    // A question whose time is up keeps its typed answer read-only.
    ui_->gridFreeAnswer->setEditTriggers(e.ChoicePanelEnabled() ? gridEditTriggers_ : QAbstractItemView::NoEditTriggers);
    ui_->memoEssay->setReadOnly(!e.ChoicePanelEnabled());
    // The compact view is made read-only only while its own page is in use; on the classic page it
    // is left writable.
    compactView_->SetReadOnly(compact && !e.ChoicePanelEnabled());
    SyncRows();

    {
        QTableWidget *grid = ui_->gridFreeAnswer;
        // Holds back the grid's itemChanged, so the cells written here are not taken for the
        // person's edits. The model's own signals still reach the view, which therefore repaints.
        const QSignalBlocker block(grid);
        const QStringList &cells = e.GridCells();
        if (grid->rowCount() != cells.size())
            grid->setRowCount(int(cells.size()));
        for (int i = 0; i < cells.size(); ++i) {
            QTableWidgetItem *item = grid->item(i, 0);
            // Rows just added by setRowCount have no item yet, so one is made on first use.
            if (!item) {
                item = new QTableWidgetItem;
                grid->setItem(i, 0, item);
            }
            // Only a cell that differs is written. Setting the same text again would also refresh
            // an editor open on that cell and replace what is being typed, and Sync runs on each
            // tick.
            if (item->text() != cells.at(i))
                item->setText(cells.at(i));
        }
    }
    // setPlainText resets the cursor and the undo history, so it is used only when the engine's
    // text differs from the editor's, as after a move to another question. While the person types
    // the two are equal and nothing happens.
    if (ui_->memoEssay->toPlainText() != e.EssayText()) {
        const QSignalBlocker block(ui_->memoEssay);
        ui_->memoEssay->setPlainText(e.EssayText());
        ui_->memoEssay->moveCursor(QTextCursor::End);
    }
    for (QLineEdit *edit : {ui_->editUserComments, ui_->editAnswerComments})
        if (edit->text() != e.UserComments()) {
            const QSignalBlocker block(edit);
            edit->setText(e.UserComments());
        }

    // notification lines
    QPlainTextEdit *memo = compact ? ui_->memoStatistics : ui_->memoMessages;
    const QStringList &messages = e.Messages();
    // Fewer messages than already shown means that the engine's list was started anew, so the area
    // is cleared and filled from the first line. Otherwise only new ones are added: with 3 shown
    // and 5 in the list, those at 3 and 4.
    if (messages.size() < shownMessages_) {
        memo->clear();
        shownMessages_ = 0;
    }
    for (; shownMessages_ < messages.size(); ++shownMessages_) {
        // One line per message, an empty one included (the first line is the document's
        // own first block).
        if (shownMessages_ == 0) {
            QTextCursor(memo->document()).insertText(messages.at(0));
        } else if (memo->document()->isEmpty()) {
            // After an empty first line: a second block (appending would fill the first).
            QTextCursor cursor(memo->document());
            cursor.movePosition(QTextCursor::End);
            // With the messages "", "" and "x", the first leaves one empty block and the second
            // adds a block here. The document then no longer counts as empty, so "x" is appended
            // below as the third line.
            cursor.insertBlock();
            cursor.insertText(messages.at(shownMessages_));
        } else {
            memo->appendPlainText(messages.at(shownMessages_));
        }
    }
    // Cleared last, when no control is left to write; from here on the person's changes reach the
    // engine again.
    syncing_ = false;
}

// Carries the engine's action states over to the actions, then to the buttons and submenus that do
// not follow an action by themselves.
void TTestBrowserForm::SyncActions()
{
    const TTestBrowserEngine &e = *engine_;
    for (int i = 0; i < kBrowserActionCount; ++i) {
        QAction *action = actions_[size_t(i)];
        if (!action)
            continue;
        const TActionState &state = e.Action(TBrowserAction(i));
        if (action == ui_->actShowQuestionOLEDocument || action == ui_->actShowAnswerOLEDocument)
            continue;
        action->setVisible(state.Visible);
        action->setEnabled(state.Enabled);
        // The check mark is written only when it differs, and with signals blocked, so it is not
        // announced as a change made by the person.
        if (action->isCheckable() && action->isChecked() != state.Checked) {
            const QSignalBlocker block(action);
            action->setChecked(state.Checked);
        }
        // An empty hint is passed over, which keeps the caption from LocalizeCaptions as the tool
        // tip.
        if (!state.Hint.isEmpty())
            SetHint(action, state.Hint);
    }
    // Buttons outside a tool bar follow their action's visibility themselves.
    for (QToolButton *button : {ui_->btnKeyOne, ui_->btnKeyMany, ui_->btnAnswerUp, ui_->btnAnswerDown, ui_->btnPlusChoice,
                                ui_->btnMinusChoice, ui_->btnAnswerRefuse, ui_->btnDefAnswer, ui_->btnAnswerRefuse2,
                                ui_->btnDefAnswer2})
        button->setVisible(button->defaultAction() && button->defaultAction()->isVisible());
    // The submenu buttons have no default action, so they read visibility and enabled state
    // straight from the engine. The two tips menus have no action at all, and only their
    // visibility is set.
    ui_->tbsubmenuSequence->setVisible(e.Action(TBrowserAction::KeySequence).Visible);
    ui_->tbsubmenuSequence->setEnabled(e.Action(TBrowserAction::KeySequence).Enabled);
    ui_->tbsubmenuConformity->setVisible(e.Action(TBrowserAction::KeyConformity).Visible);
    ui_->tbsubmenuConformity->setEnabled(e.Action(TBrowserAction::KeyConformity).Enabled);
    ui_->tbsubmenuTips->setVisible(e.Action(TBrowserAction::TipsMenu).Visible);
    ui_->tbsubmenuTips2->setVisible(e.Action(TBrowserAction::TipsMenu2).Visible);
    ui_->AnswerList->SetRowDragging(e.AnswerListDrags());
}

// Brings the answer list in line with the engine's rows with as few changes as possible, so the
// list does not flicker or lose its scroll position on every tick.
void TTestBrowserForm::SyncRows()
{
    const TTestBrowserEngine &e = *engine_;
    TChoiceListWidget *list = ui_->AnswerList;
    // Clearing the list or setting its current item would otherwise emit currentItemChanged, and
    // the form would report its own update as a selection.
    const QSignalBlocker block(list);
    const std::vector<TChoiceRow> &rows = e.Rows();
    // Rows count as the same when Answer and UserID agree at each position. If the second of three
    // rows gets a new mark, only that item is updated. If it moves above the first, positions 0
    // and 1 no longer agree and the list is rebuilt.
    const bool sameRows = rows.size() == shownRows_.size()
                          && std::equal(rows.begin(), rows.end(), shownRows_.begin(), [](const TChoiceRow &a, const TChoiceRow &b) {
                                 return a.Answer == b.Answer && a.UserID == b.UserID;
                             });
    if (!sameRows) {
        list->clear();
        QList<QTreeWidgetItem *> items;
        items.reserve(qsizetype(rows.size()));
        for (const TChoiceRow &row : rows) {
            auto *item = new QTreeWidgetItem;
            item->setText(0, row.Caption);
            item->setText(1, row.Mark);
            item->setIcon(0, RowMarkIcon(row.Image));
            items.append(item);
        }
        // The items are added in one call, so the view handles one insertion instead of one for
        // each row.
        list->addTopLevelItems(items);
    } else {
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i] == shownRows_[i])
                continue;
            QTreeWidgetItem *item = list->topLevelItem(int(i));
            item->setText(0, rows[i].Caption);
            item->setText(1, rows[i].Mark);
            if (rows[i].Image != shownRows_[i].Image)
                item->setIcon(0, RowMarkIcon(rows[i].Image));
        }
    }
    // Kept in step with the list on each pass: the branch above uses one index for both, so
    // shownRows_ has to describe exactly the items in the list.
    shownRows_ = rows;
    const int selected = e.SelectedRow();
    // No selection in the engine, or an index past the end, gives null, and setting null as
    // current leaves the list without a current item.
    QTreeWidgetItem *current = selected >= 0 ? list->topLevelItem(selected) : nullptr;
    if (list->currentItem() != current) {
        // Scrolls only when the current row changes. Scrolling on each Sync would pull the list
        // back while the person looks at other rows.
        list->setCurrentItem(current);
        if (current)
            list->scrollToItem(current);
    }
    // An item can be current without being selected, so the highlight is put back if it was lost.
    if (current && !current->isSelected())
        current->setSelected(true);
}

// ---- timers and closing

void TTestBrowserForm::SetTimerActive(TBrowserTimer timer, bool active)
{
    // Each timer has its own fixed interval: 200 ms for the question and 500 ms for the session.
    IUiTimer &t = timer == TBrowserTimer::Question ? *questionTimer_ : *sessionTimer_;
    if (active)
        t.Start(timer == TBrowserTimer::Question ? kQuestionTimerMs : kSessionTimerMs);
    else
        t.Stop();
}

// Goes through done, so a close requested by the engine also passes FormCloseQuery.
void TTestBrowserForm::CloseWindow(bool completed) { done(completed ? QDialog::Accepted : QDialog::Rejected); }

void TTestBrowserForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!placed_) {
        // Show events come again, for example when the window returns from being minimised;
        // placement and set-up belong to the first one only. Placement waits until now because it
        // reads the splitters' sizes.
        placed_ = true;
        RestorePlacement();
        // The set-up runs once the window is on the screen (it may open a question's
        // introduction on top of it).
        QMetaObject::invokeMethod(this, [this] { SetUpNow(); }, Qt::QueuedConnection);
    }
}

void TTestBrowserForm::done(int result)
{
    // Every way of closing asks the engine first (the confirmation of an interruption).
    bool allowed = true;
    // Guard and not Do: the engine may close the window from inside a handler, and with busy_ set
    // Do would drop the question. The window's close button gets here too, as QDialog turns it
    // into a rejection.
    TTestBrowserEngine::Guard([&] { allowed = engine_->FormCloseQuery(result == QDialog::Accepted); });
    if (!allowed)
        return;
    // The timers stop only once closing is allowed, so after a refusal the session goes on
    // counting. Stopped here, they send no tick to a window that is already closed.
    questionTimer_->Stop();
    sessionTimer_->Stop();
    // Sizes are saved before QDialog::done hides the window, and not at all if it was never shown.
    if (isVisible())
        SavePlacement();
    QDialog::done(result);
}

void TTestBrowserForm::RestorePlacement()
{
    if (!placement_.Restore(this))
        CentreOnScreen(this);
    const int questionHeight = placement_.ReadInteger(QStringLiteral("QuestionPanelHeight"), 0);
    if (questionHeight > 0) {
        const int total = ui_->splitterQuestion->height();
        // With a saved height of 250 and a splitter 600 high, the panes get 250 and 350. At 300
        // the rest would be 50, so the lower pane asks for 100 and the splitter fits both in
        // proportion. A saved height of 0 means none, and the fixed sizes below are used.
        ui_->splitterQuestion->setSizes({questionHeight, qMax(total - questionHeight, 100)});
    } else {
        ui_->splitterQuestion->setSizes({180, 400});
    }
    ui_->actViewAnswerInstruction->setChecked(placement_.ReadInteger(QStringLiteral("ViewAnswerInstruction"), 0) != 0);
    const bool notifications = placement_.ReadInteger(QStringLiteral("NotificationsVisible"), 1) != 0;
    ui_->dpNotifications->setVisible(notifications);
    if (notifications) {
        notificationWidth_ = placement_.ReadInteger(QStringLiteral("NotificationAreaWidth"), kDefaultNotificationAreaWidth);
        // Leaves at least 200 for the page beside the notifications. With a saved width of 260, a
        // splitter 900 wide gives 640 and 260; one 400 wide is counted as 460 and gives 200 and
        // 260, scaled to fit.
        const int total = qMax(ui_->splitterCompact->width(), notificationWidth_ + 200);
        ui_->splitterCompact->setSizes({total - notificationWidth_, notificationWidth_});
    }
}

void TTestBrowserForm::SavePlacement()
{
    placement_.Save(this);
    placement_.WriteInteger(QStringLiteral("QuestionPanelHeight"), ui_->QuestionPanel->height());
    placement_.WriteInteger(QStringLiteral("ViewAnswerInstruction"), ui_->actViewAnswerInstruction->isChecked() ? 1 : 0);
    // isHidden tells whether the panel itself was hidden. isVisible would also be false when the
    // panel's page is merely not the current one, and the setting would be lost.
    placement_.WriteInteger(QStringLiteral("NotificationsVisible"), !ui_->dpNotifications->isHidden() ? 1 : 0);
    if (!ui_->dpNotifications->isHidden()) {
        // The width the person gave the panel; the classic page leaves it as it was.
        if (ui_->pagesView->currentWidget() == ui_->tabViewCompact && ui_->dpNotifications->width() > 0)
            notificationWidth_ = ui_->dpNotifications->width();
        // Written only for a panel that is shown, so the width stored earlier survives a session
        // with the notifications hidden.
        placement_.WriteInteger(QStringLiteral("NotificationAreaWidth"), notificationWidth_);
    }
}

// ---------------------------------------------------------------------------------------

bool RunTestSession(TSessionAccount *account, TTest *test, const TUser *user, bool resume,
                    TAnswerAcceptedEvent onAnswerAccepted)
{
    // The account and the test are required, and without them no window opens. The user is passed
    // on to the engine without a check here.
    if (!account || !test)
        return false;
    bool completed = false;
    TTestBrowserEngine::Guard([&] {
        TTestBrowserForm form(*test, user, *account, resume, std::move(onAnswerAccepted));
        // exec blocks until done is allowed to close the window, with the session's events and
        // timers running inside it. Only an accepted result counts as completed; an interrupted
        // session returns false.
        completed = form.exec() == QDialog::Accepted;
        UiHooks().ProcessMessages();
        // Runs for an interrupted session as well as a completed one. It has to stay inside this
        // scope, because the engine goes away with the form.
        form.Engine().FinishRun(*account);
    });
    return completed;
}

} // namespace quorvina
