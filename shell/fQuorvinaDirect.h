#pragma once
// The online catalogue window: the maker's headlines (news and the latest version's
// changes) and the ready-made tests that can be downloaded, unpacked into the tests
// folder and registered (UQuorvinaDirect.h does the work).
//
// One window for the run at most: OpenDirectWindow makes it (or keeps the one there is)
// and hands it the register callback, ShowDirectWindow shows it and loads the headlines
// once, FreeDirectWindow frees it at exit; closing only hides it. It stays on top. Its
// placement, the state of "Загружать заголовки автоматически" and the grid layout are
// kept under the registry root key + "_3".
//
// While a download runs (the windows keep running meanwhile), both download actions are
// disabled.

#include "shell/UFormPlacement.h"
#include "shell/UQuorvinaDirect.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class TformQuorvinaDirect;
}
class QAction;
class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QWidget;

namespace quorvina {

class TLinkLabel;

inline const QString kDirectCaption = QStringLiteral("Ваш прямой доступ к новостям и ресурсам Quorvina");
inline const QString kDirectNoInternetWarning =
    QStringLiteral("Соединение с Интернет не обнаружено.\rПожалуйста, подключитесь и повторите попытку.");

// The strip on the window's left with its caption written upwards.
class TVerticalCaptionStrip : public QWidget {
    Q_OBJECT
public:
    explicit TVerticalCaptionStrip(QWidget *parent = nullptr);
    void SetCaption(const QString &caption);
    QString Caption() const { return caption_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString caption_;
};

class TformQuorvinaDirect final : public QWidget {
    Q_OBJECT
public:
    explicit TformQuorvinaDirect(QWidget *parent = nullptr);
    ~TformQuorvinaDirect() override;

    TDirectCatalogue &Catalogue() { return catalogue_; }

    QTableWidget *gridTests() const;
    QCheckBox *cbAutoLoadHeadlines() const;
    QPushButton *btnLoadHeadlines() const;
    QWidget *panelHeadlines() const;
    QLabel *labelSite() const;
    QAction *actDownloadTest() const { return actDownloadTest_; }
    QAction *actDownloadGroup() const { return actDownloadGroup_; }
    // The labels of the headline panel, top to bottom (links are TLinkLabel).
    QList<QLabel *> HeadlineLabels() const;
    // True while a download runs.
    bool IsDownloading() const { return downloading_; }

    // The show routine's steps: the check, the window, the warning, the headlines.
    void ShowAndLoad();
    // "Загрузить": checks the connection (warning on failure) and loads the headlines.
    void LoadHeadlinesNow();
    // The two download actions.
    void DownloadSelectedTest();
    void DownloadCheckedTests();
    // The picture of a grid row: 1 new, 0 already downloaded (-1 outside the grid).
    int RowPicture(int row) const;
    bool RowChecked(int row) const;
    void SetRowChecked(int row, bool checked);

    void UpdateActions();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void DownloadHeadlines();
    void FillGrid();
    void FillGridRow(int row, const TDirectTestRow &data);
    void RenderHeadlines();
    void LinkClicked(int linkIndex);
    void AutoLoadToggled(bool checked);
    bool DownloadRow(int row);
    void SaveLayout();
    int RowOfDescriptor(int descriptorIndex) const;

    std::unique_ptr<Ui::TformQuorvinaDirect> ui_;
    TDirectCatalogue catalogue_;
    TFormPlacement placement_;
    QAction *actDownloadTest_ = nullptr;
    QAction *actDownloadGroup_ = nullptr;
    bool filling_ = false;
    bool downloading_ = false;
};

// The window, or nullptr when there is none.
TformQuorvinaDirect *DirectWindow();
// Makes the window unless there is one, sets its register callback, the internet
// module's progress to DirectDownloadProgress and the downloader's user agent.
void OpenDirectWindow(const std::function<void(const QStringList &)> &registerCallback);
// Shows the window (non-modal) and starts the automatic headline download.
void ShowDirectWindow();
// Closes and frees the window if there is one (a download running then is cancelled).
void FreeDirectWindow();
// The internet module's progress: the position to the progress display when the total
// is not 0.
void DirectDownloadProgress(qint64 position, qint64 total);

} // namespace quorvina
