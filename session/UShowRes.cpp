/*
 * Shows one finished session in a modal window and carries out the toolbar's work on it. Control
 * starts in ShowSessionResultWindow, which tries the automatic mail, builds the form on the stack
 * and runs it. The constructor prepares the widgets in FormCreate and then fills them from the
 * presenter, while FormShow, run at the first show event, applies what is available and picks the
 * opening page. Choosing a section goes through the presenter and back into ShowResult, and the
 * text summary is read from the widgets so that it follows that choice. Steps that open dialogs,
 * print or send mail run inside WhileBusy, whose flag also keeps the window from closing.
 */
#include "session/UShowRes.h"

#include "foundation/NVErrors.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UCommonFuncs.h"
#include "foundation/UiHooks.h"
#include "platform/NVShellOpen.h"
#include "session/USessionData.h"
#include "session/fReporting.h"
#include "session/fTextView.h"
#include "shell/UCommDlgs.h"
#include "shell/UDecorColors.h"
#include "shell/UFormAppearance.h"
#include "shell/UFormPlacement.h"
#include "shell/UViewHelpers.h"
#include "testmodel/QVAnswerTree.h"
#include "testmodel/QVSessions.h"
#include "testmodel/QVTest.h"

#include "ui_ShowResultForm.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QStyledItemDelegate>
#include <QTextEdit>
#include <QTreeWidgetItemIterator>

namespace quorvina {

namespace {

// Set just around exec(). Being a QPointer it also turns null by itself when the form is destroyed
// by an exception that skips the reset.
QPointer<TShowResultForm> g_resultForm;

// The shapes in ResultImage use fixed coordinates laid out for 16 pixels, so changing this size
// alone does not scale them.
constexpr int kImageSize = 16;
constexpr int kImageGap = 2;
// Used for the form's property, the help key and the help button, so the three stay in step.
constexpr int kResultHelpContext = 1414;
// The rows of the count list, low enough for both to fit its 43 pixels.
constexpr int kStatRowHeight = 19;

// Keeps the base class's width and replaces just the height: two rows of 19 take 38 pixels and
// leave 5 spare.
class TStatRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(kStatRowHeight);
        return size;
    }
};

// A new QPixmap has undefined content, so it must be filled before painting. The transparent fill
// also gives the picture its alpha channel.
QPixmap Blank(int w, int h)
{
    QPixmap pixmap(w, h);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// The toolbar's pictures.
enum class TToolGlyph { Copy, Save, Preview, Print, Unload, Mail };

// Draws each picture in a fixed 20 by 20 coordinate space. Later shapes cover earlier ones, so the
// order of the calls within a case matters.
QIcon ToolIcon(TToolGlyph glyph)
{
    constexpr int s = 20;
    QPixmap pixmap = Blank(s, s);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x33, 0x4a, 0x6b), paper(Qt::white), accent(0x3a, 0x7b, 0xd5);
    QPen pen(ink, 1.2);
    p.setPen(pen);
    // Draws a sheet with ruled lines. It puts the normal pen back but leaves the paper brush set,
    // so a case that needs another brush sets it afterwards. For the first Copy sheet (top 2.5,
    // bottom 14.5) the lines fall at 5.5, 8 and 10.5; the next, 13, is no longer below the limit
    // of 13.
    const auto page = [&](const QRectF &r) {
        p.setBrush(paper);
        p.drawRect(r);
        p.setPen(QPen(ink.lighter(160), 1));
        for (double y = r.top() + 3; y < r.bottom() - 1.5; y += 2.5)
            p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
        p.setPen(pen);
    };
    switch (glyph) {
    case TToolGlyph::Copy:
        page(QRectF(2.5, 2.5, 10, 12));
        page(QRectF(7.5, 5.5, 10, 12));
        break;
    case TToolGlyph::Save:
        p.setBrush(accent);
        p.drawRoundedRect(QRectF(2.5, 2.5, 15, 15), 1.5, 1.5);
        p.setBrush(paper);
        p.drawRect(QRectF(5.5, 2.5, 9, 6));
        p.setBrush(ink);
        p.drawRect(QRectF(6, 12, 8, 5.5));
        break;
    case TToolGlyph::Preview:
        page(QRectF(2.5, 1.5, 11, 14));
        // The lens is partly transparent (alpha 200 of 255), so the sheet's lines still show
        // faintly through it.
        p.setBrush(QColor(255, 255, 255, 200));
        p.setPen(QPen(accent, 1.8));
        p.drawEllipse(QPointF(11.5, 11), 4, 4);
        p.drawLine(QPointF(14.5, 14), QPointF(18, 17.5));
        break;
    case TToolGlyph::Print:
        page(QRectF(5.5, 1.5, 9, 7));
        p.setBrush(ink.lighter(130));
        p.drawRoundedRect(QRectF(1.5, 7.5, 17, 7), 1.5, 1.5);
        // Drawn after the printer's body so that the outgoing sheet lies over its lower edge: the
        // body ends at 14.5 and the sheet starts at 11.5.
        page(QRectF(5.5, 11.5, 9, 6.5));
        break;
    case TToolGlyph::Unload:
        page(QRectF(3.5, 1.5, 11, 14));
        p.setPen(QPen(accent, 2));
        p.drawLine(QPointF(14, 9), QPointF(14, 17.5));
        p.drawLine(QPointF(10.5, 14.5), QPointF(14, 18));
        p.drawLine(QPointF(17.5, 14.5), QPointF(14, 18));
        break;
    case TToolGlyph::Mail:
        p.setBrush(QColor(0xfd, 0xf6, 0xe3));
        p.drawRect(QRectF(1.5, 4.5, 17, 11));
        p.drawLine(QPointF(1.5, 4.5), QPointF(10, 11));
        p.drawLine(QPointF(18.5, 4.5), QPointF(10, 11));
        break;
    }
    // Painting has to be finished before the pixmap is copied into the icon; a pixmap should not
    // be copied while a painter is active on it.
    p.end();
    return QIcon(pixmap);
}

// The icon of a tree node: its state image, then (with node images) its image.
QIcon NodeIcon(int state, int image, bool nodeImages)
{
    // With node images the picture is 16 + 2 + 16 = 34 pixels wide. FillAnswerTreeView sets the
    // view's icon size by the same formula, and the two must change together or Qt scales the
    // icons down.
    const int width = nodeImages ? 2 * kImageSize + kImageGap : kImageSize;
    QPixmap pixmap = Blank(width, kImageSize);
    QPainter p(&pixmap);
    const QPixmap stateImage = ResultImage(state);
    // A missing state image leaves its place blank rather than moving the node image, which stays
    // at x = 18, so the pictures of sibling nodes line up.
    if (!stateImage.isNull())
        p.drawPixmap(0, 0, stateImage);
    if (nodeImages) {
        const QPixmap nodeImage = ResultImage(image);
        if (!nodeImage.isNull())
            p.drawPixmap(kImageSize + kImageGap, 0, nodeImage);
    }
    p.end();
    return QIcon(pixmap);
}

// Adds a node and then, by recursion, its children, so items keep the order of the neutral tree. A
// null parent makes a top-level item; in both cases the Qt parent owns the new item.
void AddNodes(QTreeWidgetItem *parent, QTreeWidget *view, const TAnswerTreeNode &node, bool nodeImages)
{
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(view);
    item->setText(0, node.Text);
    item->setToolTip(0, node.Text);
    // The role records the image really drawn: without node images it holds kTreeNoIcon, whatever
    // index the node carries.
    const int image = nodeImages ? node.ImageIndex : kTreeNoIcon;
    item->setData(0, kNodeImageRole, image);
    item->setData(0, kNodeStateRole, node.StateIndex);
    item->setIcon(0, NodeIcon(node.StateIndex, image, nodeImages));
    for (const auto &child : node.Children())
        AddNodes(item, view, *child, nodeImages);
}

// The scale multiplies the present point size, so a repeated call with a scale enlarges the text
// again. It needs a font sized in points, as pointSizeF() is -1 for one sized in pixels.
void SetBold(QWidget *widget, bool bold, double scale = 1.0)
{
    QFont font = widget->font();
    font.setBold(bold);
    if (scale != 1.0)
        font.setPointSizeF(font.pointSizeF() * scale);
    widget->setFont(font);
}

bool WriteText(const QString &path, const QString &text)
{
    // QSaveFile writes to a temporary file and puts it in place at commit(). If opening or writing
    // fails, the chain stops before the commit and an existing file keeps its content. An empty
    // text writes 0 bytes, which still counts as success.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit();
}

// The set-up of a shared dialog, or its default when the shared holder was not made.
TFileDialogSetup SharedSpec(TFileDialogSetup TCommDlgsForm::*dialog)
{
    // The parameter is a pointer to member, so one function serves both the text file and the data
    // file dialog.
    if (const TCommDlgsForm *shared = CommDlgsForm())
        return shared->*dialog;
    // The set-up is returned by value, so the temporary holder can end with this call.
    const TCommDlgsForm defaults;
    return defaults.*dialog;
}

// A save dialog with the shared set-up; the proposed name is selected. "" when cancelled.
QString AskSaveName(const TFileDialogSetup &setup, const QString &proposed, QWidget *parent)
{
    QFileDialog dialog(parent);
    SetUpFileDialog(dialog, setup);
    if (!proposed.isEmpty())
        dialog.selectFile(proposed);
    // An accepted dialog without a selection is treated like a cancelled one, so callers test for
    // the empty name alone.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

QPixmap ResultImage(int index)
{
    // A default QColor is invalid. The switch sets either fill or ring, and fill.isValid() below
    // then chooses between a filled disc with a mark and a white circle with a coloured edge.
    QColor fill, ring;
    switch (index) {
    case kResultWrongImage:
        fill = QColor(0xd9, 0x34, 0x2b);
        break;
    case kResultRightImage:
        fill = QColor(0x2e, 0x9e, 0x44);
        break;
    case kResultChosenOptionImage:
        ring = QColor(0x2f, 0x5f, 0xa8);
        break;
    case kResultPlainOptionImage:
        ring = QColor(0x8a, 0x94, 0xa3);
        break;
    // An unlisted index gives a null pixmap before any painting starts; NodeIcon tests for that
    // with isNull().
    default:
        return {};
    }
    QPixmap pixmap = Blank(kImageSize, kImageSize);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Starting at 1.5 with a side of 13, the circle ends at 14.5 and has its centre at (8, 8), the
    // point used for the dot of a chosen option.
    const QRectF circle(1.5, 1.5, 13, 13);
    if (fill.isValid()) {
        p.setPen(QPen(fill.darker(130), 1));
        p.setBrush(fill);
        p.drawEllipse(circle);
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (index == kResultWrongImage) {
            p.drawLine(QPointF(5.3, 5.3), QPointF(10.7, 10.7));
            p.drawLine(QPointF(10.7, 5.3), QPointF(5.3, 10.7));
        } else {
            QPainterPath check;
            check.moveTo(4.6, 8.3);
            check.lineTo(7.1, 10.8);
            check.lineTo(11.6, 5.4);
            // drawPath also fills, closing an open path for that purpose; without a brush just the
            // stroke of the check mark is drawn.
            p.setBrush(Qt::NoBrush);
            p.drawPath(check);
        }
    } else {
        p.setPen(QPen(ring, 1.4));
        p.setBrush(Qt::white);
        p.drawEllipse(circle);
        if (index == kResultChosenOptionImage) {
            p.setPen(Qt::NoPen);
            p.setBrush(ring);
            p.drawEllipse(QPointF(8, 8), 3.6, 3.6);
        }
    }
    p.end();
    return pixmap;
}

// Appends to whatever the view holds, so a caller that refills a view clears it first, as
// FillAnswers does.
void FillAnswerTreeView(QTreeWidget *view, const TAnswerTree &tree, bool nodeImages)
{
    view->setIconSize(QSize(nodeImages ? 2 * kImageSize + kImageGap : kImageSize, kImageSize));
    for (const auto &root : tree.TopLevel())
        AddNodes(nullptr, view, *root, nodeImages);
}

// The order matters: setupUi makes the widgets, and FormCreate makes the two text views and keeps
// the link's underline colour, all of which ShowResult uses. The section list, outcome,
// particulars, chart and answers follow after that.
TShowResultForm::TShowResultForm(const TTest *test, const TSessionAccount *account, const QString &groupName, QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TShowResultForm>()), presenter_(test, account, groupName)
{
    ui_->setupUi(this);
    FormCreate();

    // 3. The section list.
    if (!presenter_.NoSectionResults()) {
        // FormCreate has already connected the change signal, so filling the box can itself run
        // SectionResultCBChange as Qt makes the first item current. That is why the text views
        // must exist by now.
        ui_->SectionResultCB->clear();
        for (const TSectionEntry &entry : presenter_.SectionEntries())
            ui_->SectionResultCB->addItem(entry.Caption);
    }
    // 4. The outcome of the test result.
    ShowResult(presenter_.Outcome());

    // 5. The session's particulars.
    const TSessionPageView session = presenter_.SessionPage();
    // GetResultText later reads several of these labels back, so a change of wording here also
    // changes the copied and saved text.
    ui_->labelSessionStarted->setText(session.Started);
    ui_->labelSessionDuration->setText(session.Duration);
    ui_->labelSessionUser->setText(session.User);
    ui_->labelSessionUserGroup->setText(session.UserGroup);
    ui_->labelSessionTestName->setText(session.TestName);
    ui_->labelComputerInfo->setText(session.ComputerInfo);
    // Without a purpose the view simply stays as FormCreate left it.
    if (session.Purpose)
        purposeView_->ShowTextData(session.Purpose);

    // 6. The chart.
    const TResultChartValues chart = presenter_.Chart(ToQColor(DecorMainColor), ToQColor(OddItemBrushColor));
    ui_->labelSessionResultIntermediatePoint->setText(chart.PointsLabel);
    ui_->SessionResultChart->ClearSlices();
    for (const TChartSlice &slice : chart.Slices)
        ui_->SessionResultChart->AddSlice(slice);

    // 7. The answers.
    FillAnswers();
}

// This body runs before the members are destroyed and before QDialog deletes its children, so the
// views are freed while the panels they are docked in still exist.
TShowResultForm::~TShowResultForm()
{
    FreeTextView(resultView_);
    FreeTextView(purposeView_);
}

// The window title and the title labels set here also become headings in GetResultText, and
// FormCreate copies the action texts into the tooltips, so this must run before that copying.
void TShowResultForm::LocalizeCaptions()
{
    setWindowTitle(QStringLiteral("Результат тестирования"));
    ui_->ToolbarSessionResult->setWindowTitle(QStringLiteral("Результат"));
    // Tabs are found by their page widget, not by a number, so the captions stay right when the
    // pages are reordered in the form.
    ui_->PageControl1->setTabText(ui_->PageControl1->indexOf(ui_->TabSheet4), QStringLiteral("Сеанс"));
    ui_->PageControl1->setTabText(ui_->PageControl1->indexOf(ui_->TabSheet1), QStringLiteral("Вывод"));
    ui_->PageControl1->setTabText(ui_->PageControl1->indexOf(ui_->TabSheet2), QStringLiteral("Ответы"));
    ui_->PageControl1->setTabText(ui_->PageControl1->indexOf(ui_->TabSheet3), QStringLiteral("Диаграмма"));
    ui_->labelTestPurposeTitle->setText(QStringLiteral("Назначение теста"));
    ui_->labelSessionResultEstimationTitle->setText(QStringLiteral("Оценка"));
    ui_->labelSessionResultFormulationTitle->setText(QStringLiteral("Краткая формулировка"));
    ui_->labelSessionResultDescriptionTitle->setText(QStringLiteral("Подробно"));
    ui_->linkSessionResultLookAt->setText(QStringLiteral("Материал для ознакомления"));
    ui_->labelSessionStartedTitle->setText(QStringLiteral("Время проведения сеанса"));
    ui_->labelSessionDurationTitle->setText(QStringLiteral("Продолжительность сеанса"));
    ui_->labelSessionUserTitle->setText(QStringLiteral("Тестируемый"));
    ui_->labelSessionUserGroupTitle->setText(QStringLiteral("Группа"));
    ui_->labelSessionTestNameTitle->setText(QStringLiteral("Наименование теста"));
    ui_->labelComputerInfoTitle->setText(QStringLiteral("Данные компьютера тестируемого"));
    ui_->labelSessionResultIntermediatePointTitle->setText(
        QStringLiteral("Полученный / максимально возможный промежуточный балл (%)"));
    ui_->actSaveSessionResult->setText(QStringLiteral("Сохранить в текстовом файле..."));
    ui_->actCopySessionResult->setText(QStringLiteral("Скопировать в буфер обмена..."));
    ui_->actResultUnloadSession->setText(QStringLiteral("Выгрузить для отправки куратору..."));
    ui_->actPreviewSessionReport->setText(QStringLiteral("Предварительный просмотр"));
    ui_->actPrintSessionReport->setText(QStringLiteral("Печать"));
    ui_->actResultSendEMail->setText(QStringLiteral("Отправить куратору по E-Mail"));
}

void TShowResultForm::FormCreate()
{
    setProperty("helpContext", kResultHelpContext);
    LocalizeCaptions();
    ApplyCommonSettings(this);
    InstallHelpKey(this, kResultHelpContext);

    // A link without material looks disabled.
    linkUnderline_ = ui_->linkSessionResultLookAt->underlineColor();
    QPalette linkPalette = ui_->linkSessionResultLookAt->palette();
    linkPalette.setColor(QPalette::Disabled, QPalette::WindowText, palette().color(QPalette::Disabled, QPalette::WindowText));
    ui_->linkSessionResultLookAt->setPalette(linkPalette);

    // The values stand out from their titles.
    for (QLabel *value : {ui_->labelSessionStarted, ui_->labelSessionDuration, ui_->labelSessionUser,
                          ui_->labelSessionUserGroup, ui_->labelSessionTestName, ui_->labelComputerInfo,
                          ui_->labelSessionResultFormulation, ui_->labelSessionResultIntermediatePoint})
        SetBold(value, true);
    // The factor applies to the font the label has after ApplyCommonSettings: 10 points would
    // become 16.
    SetBold(ui_->labelSessionResultEstimation, true, 1.6);

    ui_->actCopySessionResult->setIcon(ToolIcon(TToolGlyph::Copy));
    ui_->actSaveSessionResult->setIcon(ToolIcon(TToolGlyph::Save));
    ui_->actPreviewSessionReport->setIcon(ToolIcon(TToolGlyph::Preview));
    ui_->actPrintSessionReport->setIcon(ToolIcon(TToolGlyph::Print));
    ui_->actResultUnloadSession->setIcon(ToolIcon(TToolGlyph::Unload));
    ui_->actResultSendEMail->setIcon(ToolIcon(TToolGlyph::Mail));
    for (QAction *action : Actions())
        action->setToolTip(action->text());

    // The two descriptions are text views, with links opened by the opening rule.
    CreateTextView(resultView_);
    DockFormInPanel(resultView_, ui_->memoSessionResultDescription);
    CreateTextView(purposeView_);
    DockFormInPanel(purposeView_, ui_->memoTestDescription);
    const QString testFile = presenter_.TestFileName();
    // Both views get their link context here, before the constructor shows the first text in them.
    resultView_->SetLinkContext(testFile, TestsFolder());
    purposeView_->SetLinkContext(testFile, TestsFolder());

    // A view does not take ownership of its delegate; the list is passed as the parent so that the
    // delegate is deleted with it.
    ui_->listAnswerStat->setItemDelegate(new TStatRowDelegate(ui_->listAnswerStat));
    ui_->listAnswerStat->setIconSize(QSize(kImageSize, kImageSize));

    connect(ui_->SectionResultCB, &QComboBox::currentIndexChanged, this, &TShowResultForm::SectionResultCBChange);
    connect(ui_->linkSessionResultLookAt, &TLinkLabel::clicked, this, &TShowResultForm::linkSessionResultLookAtClick);
    connect(ui_->btnHelp, &QPushButton::clicked, this, &TShowResultForm::btnHelpClick);
    // accept() ends in the overridden done(), so closing with OK also saves the placement and is
    // refused while a step runs.
    connect(ui_->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->actCopySessionResult, &QAction::triggered, this, &TShowResultForm::actCopySessionResultExecute);
    connect(ui_->actSaveSessionResult, &QAction::triggered, this, &TShowResultForm::actSaveSessionResultExecute);
    connect(ui_->actResultUnloadSession, &QAction::triggered, this, &TShowResultForm::actResultUnloadSessionExecute);
    connect(ui_->actPreviewSessionReport, &QAction::triggered, this, &TShowResultForm::actPreviewSessionReportExecute);
    connect(ui_->actPrintSessionReport, &QAction::triggered, this, &TShowResultForm::actPrintSessionReportExecute);
    connect(ui_->actResultSendEMail, &QAction::triggered, this, &TShowResultForm::actResultSendEMailExecute);
}

// WhileBusy disables exactly the actions listed here. A new toolbar action has to be added, or it
// would stay available during a running step.
QList<QAction *> TShowResultForm::Actions() const
{
    return {ui_->actCopySessionResult,    ui_->actSaveSessionResult,   ui_->actPreviewSessionReport,
            ui_->actPrintSessionReport,   ui_->actResultUnloadSession, ui_->actResultSendEMail};
}

// Replaces the whole outcome display, so it can be called again for each chosen section.
// descriptionText_ is changed together with the view because GetResultText takes the description
// from it.
void TShowResultForm::ShowResult(const TOutcomeView &outcome)
{
    ui_->labelSessionResultEstimation->setText(outcome.Estimation);
    ui_->labelSessionResultFormulation->setText(outcome.Formulation);
    if (outcome.Description) {
        resultView_->ShowTextData(outcome.Description);
        descriptionText_ = outcome.Description->Text;
    } else {
        // Without a description the view is emptied explicitly; otherwise the text of the section
        // shown before would remain.
        resultView_->SetTextKind(0);
        resultView_->reSimpleText()->clear();
        descriptionText_.clear();
    }
    TLinkLabel *link = ui_->linkSessionResultLookAt;
    link->setEnabled(outcome.LinkEnabled);
    // The underline has a colour of its own, switched by hand between the one FormCreate read at
    // the start and the disabled text colour.
    link->setUnderlineColor(outcome.LinkEnabled ? linkUnderline_ : palette().color(QPalette::Disabled, QPalette::WindowText));
    resultView_->update();
}

void TShowResultForm::FillAnswers()
{
    const TTest *test = presenter_.Test();
    // This one flag decides both whether the tree draws node images and whether the count list is
    // shown at all. It is false without a test.
    const bool icons = test && ShowsAnswerIcons(test->TestKind);
    QTreeWidget *tree = ui_->treeUserAnswers;
    tree->clear();
    TAnswerTree answers;
    int wrong = 0, right = 0;
    // Builds the neutral tree and counts the wrong and right answers in the same pass over the
    // session; the counts feed the list below.
    FillAnswerAnalysisTree(test, presenter_.Account(), answers, wrong, right);
    FillAnswerTreeView(tree, answers, icons);
    // Done after filling, since expandAll affects just the items that exist at that moment.
    tree->expandAll();
    // The test covers an empty tree, for which topLevelItem(0) is null.
    if (tree->topLevelItemCount() > 0) {
        tree->setCurrentItem(tree->topLevelItem(0));
        tree->scrollToItem(tree->topLevelItem(0));
    }
    QTreeWidget *list = ui_->listAnswerStat;
    if (!icons) {
        // The tree takes the list's place.
        list->setVisible(false);
        return;
    }
    list->setVisible(true);
    list->setUpdatesEnabled(false);
    list->clear();
    // The counts go in as right, wrong, while FillAnswerAnalysisTree takes them as wrong, right.
    // Both are plain ints, so the compiler would not notice a swap.
    for (const TAnswerStatRow &row : AnswerStatRows(right, wrong)) {
        auto *item = new QTreeWidgetItem(list, {row.Caption, QString::number(row.Count), row.Percent});
        item->setIcon(0, QIcon(ResultImage(row.Icon)));
        item->setData(0, kNodeImageRole, row.Icon);
    }
    // The columns are measured once the rows are in place, as their width comes from the content.
    list->resizeColumnToContents(0);
    list->resizeColumnToContents(1);
    list->setUpdatesEnabled(true);
}

// Show events can come more than once, for example when a minimised window is restored. The
// placement and FormShow run at the first one alone; otherwise a later one would reset the chosen
// section and page.
void TShowResultForm::showEvent(QShowEvent *event)
{
    if (!shown_) {
        shown_ = true;
        TFormPlacement placement(QStringLiteral("TShowResultForm"));
        if (!placement.Restore(this))
            CentreOnScreen(this);
        FormShow();
    }
    QDialog::showEvent(event);
}

// OK, Esc and the window's close button all end here, which makes it the one place that saves the
// placement, while the window is still on screen.
void TShowResultForm::done(int result)
{
    if (busy_)
        return; // not while a step of the window runs
    TFormPlacement(QStringLiteral("TShowResultForm")).Save(this);
    QDialog::done(result);
}

// Esc and the title bar's close button arrive here even though OK is disabled during a step. When
// this returns without closing, the dialog stays visible and Qt ignores the close event.
void TShowResultForm::reject()
{
    if (!busy_)
        QDialog::reject();
}

void TShowResultForm::FormShow()
{
    // 1. The chart's background.
    ui_->SessionResultChart->SetGradientStart(ToQColor(OddItemBrushColor));
    // 2. The section list.
    if (presenter_.NoSectionResults()) {
        ui_->SectionResultCB->clear();
        ui_->SectionResultPanel->setVisible(false);
    } else {
        ui_->SectionResultPanel->setVisible(true);
        // setCurrentIndex signals just when the index changes, and it may be 0 already. Blocking
        // the signal and calling the handler directly makes it run exactly once either way.
        const QSignalBlocker block(ui_->SectionResultCB);
        ui_->SectionResultCB->setCurrentIndex(0);
        SectionResultCBChange(0);
    }
    // 3. What is available.
    const TResultAvailability a = presenter_.Availability();
    QTabWidget *pages = ui_->PageControl1;
    pages->setTabVisible(pages->indexOf(ui_->TabSheet1), a.OutcomePage);
    pages->setTabVisible(pages->indexOf(ui_->TabSheet2), a.AnswersPage);
    pages->setTabVisible(pages->indexOf(ui_->TabSheet3), a.ChartPage);
    // WhileBusy saves and restores these states, so an action disabled here stays disabled after a
    // step.
    ui_->actCopySessionResult->setEnabled(a.Copy);
    ui_->actSaveSessionResult->setEnabled(a.Save);
    ui_->actPreviewSessionReport->setEnabled(a.Preview);
    ui_->actPrintSessionReport->setEnabled(a.Print);
    // Unloading and mailing do not depend on the presenter's availability, so they remain usable
    // even when the other actions are disabled.
    ui_->actResultUnloadSession->setEnabled(true);
    ui_->actResultSendEMail->setEnabled(true);
    // 4. The page that opens.
    pages->setCurrentWidget(a.OutcomePage ? ui_->TabSheet1 : ui_->TabSheet4);
}

// The index is a row of the box, which matches the presenter's entries because the constructor
// adds them in the same order. Qt sends -1 when the box is emptied, and that is passed on as it
// is.
void TShowResultForm::SectionResultCBChange(int index)
{
    presenter_.SelectEntry(index);
    ShowResult(presenter_.Outcome());
}

void TShowResultForm::linkSessionResultLookAtClick()
{
    const TSectionResult *result = presenter_.LookAtResult();
    // With nothing to look at, the link is disabled so that it cannot be clicked again until
    // ShowResult sets its state anew.
    if (!result) {
        ui_->linkSessionResultLookAt->setEnabled(false);
        return;
    }
    const QString name = result->ResultLookAt->ItemName;
    // An empty name ends quietly; the warning is kept for a file that is named but cannot be
    // opened.
    if (name.isEmpty())
        return;
    if (!OpenTestAttachment(name, presenter_.TestFileName()))
        ShowWarning(QStringLiteral("Невозможно открыть файл \"%1\"").arg(name));
}

void TShowResultForm::btnHelpClick() { ShowHelp(kResultHelpContext); }

// Reads the labels instead of asking the presenter again, so the summary describes the section
// chosen at that moment.
QString TShowResultForm::GetResultText() const
{
    const TSessionAccount *account = presenter_.Account();
    TResultTextParts p;
    p.Caption = windowTitle();
    // The start time comes from the record in the fixed "dd.MM.yyyy hh:mm:ss" form, not from the
    // label as the other particulars do. Without a record it is empty.
    p.Started = account ? SessionDateTimeText(account->SessionStarted) : QString();
    p.TestNameTitle = ui_->labelSessionTestNameTitle->text();
    p.TestName = ui_->labelSessionTestName->text();
    p.UserTitle = ui_->labelSessionUserTitle->text();
    p.User = ui_->labelSessionUser->text();
    p.UserGroup = ui_->labelSessionUserGroup->text();
    p.DurationTitle = ui_->labelSessionDurationTitle->text();
    p.Duration = ui_->labelSessionDuration->text();
    p.EstimationTitle = ui_->labelSessionResultEstimationTitle->text();
    p.Estimation = ui_->labelSessionResultEstimation->text();
    p.FormulationTitle = ui_->labelSessionResultFormulationTitle->text();
    p.Formulation = ui_->labelSessionResultFormulation->text();
    p.DescriptionTitle = ui_->labelSessionResultDescriptionTitle->text();
    p.Description = descriptionText_;
    return ComposeResultText(p);
}

// Runs the step synchronously and ignores a call made while another step is active. Dialogs and
// mail transfer run event loops of their own, through which the user could otherwise start a
// second step or close the window under the first.
void TShowResultForm::WhileBusy(const std::function<void()> &step)
{
    if (busy_)
        return;
    busy_ = true;
    QList<bool> enabled;
    const QList<QAction *> actions = Actions();
    for (QAction *action : actions) {
        // Each state is noted before the action is disabled, in list order, so that entry k
        // belongs to action k when they are put back.
        enabled << action->isEnabled();
        action->setEnabled(false);
    }
    const bool okEnabled = ui_->btnOK->isEnabled();
    ui_->btnOK->setEnabled(false);
    // Errors are reported here so that they do not escape into Qt's event handling and the
    // restoring below still takes place. The warning appears while busy_ is set, so the window
    // cannot close behind it.
    try {
        step();
    } catch (const ENVError &e) {
        ShowWarning(e.Message());
    } catch (const std::exception &e) {
        ShowWarning(QString::fromUtf8(e.what()));
    }
    // Puts back the earlier states rather than enabling everything: a Preview action that was
    // disabled before the step is disabled afterwards too.
    for (qsizetype k = 0; k < actions.size(); ++k)
        actions[k]->setEnabled(enabled[k]);
    ui_->btnOK->setEnabled(okEnabled);
    busy_ = false;
}

// Runs without WhileBusy, as it opens no dialog and finishes in one call.
void TShowResultForm::actCopySessionResultExecute() { QGuiApplication::clipboard()->setText(GetResultText()); }

void TShowResultForm::actSaveSessionResultExecute()
{
    WhileBusy([this] {
        // No name is proposed for the text file, unlike the data file below. The text is composed
        // after the dialog has been accepted.
        const QString path = AskSaveName(SharedSpec(&TCommDlgsForm::SaveTXTDialog), QString(), this);
        if (path.isEmpty())
            return;
        if (!WriteText(path, GetResultText()))
            ShowWarning(QStringLiteral("Невозможно записать файл \"%1\"").arg(path));
    });
}

void TShowResultForm::actResultUnloadSessionExecute()
{
    WhileBusy([this] {
        const QString path = AskSaveName(SharedSpec(&TCommDlgsForm::SaveTSFDialog), MakeSessionFileName(), this);
        // The result is not needed here: a failed backup copy shows its own message, and a raised
        // error goes up to WhileBusy.
        if (!path.isEmpty())
            SaveSessionDataFile(path, presenter_.Account());
    });
}

void TShowResultForm::actPreviewSessionReportExecute()
{
    // The first argument is the one difference between the two report actions: 0 for the preview,
    // 1 for printing.
    WhileBusy([this] { PrintSessionReport(0, presenter_.Account()); });
}

void TShowResultForm::actPrintSessionReportExecute()
{
    WhileBusy([this] { PrintSessionReport(1, presenter_.Account()); });
}

void TShowResultForm::actResultSendEMailExecute()
{
    WhileBusy([this] {
        TWaitCursor wait;
        // The name holds the time to the second, so it is made once and kept; a second call could
        // name a different file from the one just written.
        const QString path = ExchangeFilePath(MakeSessionFileName());
        // The mail goes out only after the file has been written, since it attaches that very
        // file.
        if (SaveSessionDataFile(path, presenter_.Account()))
            SendSessionDataByEMail(path, presenter_.Test(), presenter_.Account());
    });
}

TShowResultForm *ShowResultForm() { return g_resultForm; }

void ShowSessionResultWindow(const TTest *test, const TSessionAccount *account, const QString &groupName)
{
    if (!test || !account)
        return;
    // Sending finishes before the form is built, so any request to connect appears before the
    // results do, and ShowResultForm() still gives null during it.
    try {
        AutoSendSessionData(test, account);
    } catch (...) {
        // The window opens whatever happened to the mail.
    }
    // The form lives on the stack and is destroyed on return, whether or not there is an active
    // window to be its parent.
    TShowResultForm form(test, account, groupName, QApplication::activeWindow());
    g_resultForm = &form;
    form.exec();
    g_resultForm = nullptr;
}

} // namespace quorvina
