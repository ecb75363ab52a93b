#pragma once
// The preferences dialog: the agent's settings, the registered local tests and the
// registered web-testing centres, on pages chosen by a tree on the left.
//
// It edits what it is given: the live settings (AppSettings), a collection of test
// accounts and a collection of centres, each through a working copy. OK and Apply put the
// copies and the controls into them (Apply then calls the apply callback, which shows the
// new look); OK also saves the settings and the centre list. Cancel after an Apply reads
// the saved settings back and still reports a change; Cancel alone changes nothing.
//
// The page shown last is kept under "SelOptionID" of the dialog's placement (the style
// page the first time). The character sets of the font page are the writing systems the
// font offers, each under its Windows character-set code; they are stored and shown, not
// applied (Qt's fonts have no character set).

#include "foundation/UCommonTypes.h"
#include "shell/UFormPlacement.h"

#include <QDialog>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace Ui {
class TQVAgentConfigForm;
}
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace quorvina {

class TGradientHeaderPanel;
class TServerConn;
class TTest;
class TTestAccount;

inline const QString kPreferencesCaption = QStringLiteral("Настройка программы");
inline constexpr int kPreferencesHelpContext = 1100;
inline const QString kTestAlreadyRegisteredMessage = QStringLiteral("Данный тест уже зарегистрирован");
inline const QString kRefreshTestsCaption = QStringLiteral("Обновление реестра тестов");
inline const QString kDistantCenterFilter = QStringLiteral("Distant Testing Center Files (*.dtc)|*.dtc");
// The default character set's entry, last in the list.
inline const QString kDefaultCharsetName = QStringLiteral("По умолчанию");
inline constexpr int kDefaultCharset = 1;
inline constexpr int kMacCharset = 77;

// "%s защищено паролем.\rПожалуйста, укажите корректный пароль в расположенном ниже поле ввода."
QString PasswordProtectedPrompt(const QString &what);
// "Регистрируется тест \"%s\"..."
QString RegisteringTestCaption(const QString &testName);

// The locale list: "* DEFAULT *" and 43 languages; entry k stands for k * 100.
const QStringList &LocaleNames();
// The entry a stored locale shows (0 for 0, a negative value or one beyond the list).
int LocaleEntryOfSetting(int threadLocale);
int LocaleSettingOfEntry(int entry);

// A character set a font offers: its name and Windows code.
struct TFontCharset {
    QString Name;
    int Code = kDefaultCharset;
};
// The fonts' character sets by writing system, as the system reports them.
std::vector<TFontCharset> SystemFontCharsets(const QString &family);
using TFontCharsetEnumerator = std::function<std::vector<TFontCharset>(const QString &family)>;
// Replaces the system's enumeration (tests); an empty one restores it.
void SetFontCharsetEnumerator(TFontCharsetEnumerator enumerator);
// The list the dialog shows: each code once under its name, sorted by name without regard
// to letter case, Macintosh (77) left out, then the default entry (1).
std::vector<TFontCharset> CharsetList(const std::vector<TFontCharset> &offered);

class TQVAgentConfigForm final : public QDialog {
    Q_OBJECT
public:
    TQVAgentConfigForm(TNVCollection<TTestAccount> &testAccounts, TNVCollection<TServerConn> &centers,
                       std::function<void()> onApply, QWidget *parent = nullptr);
    ~TQVAgentConfigForm() override;

    // ---- state
    int ShownFontSizeDelta = 0;
    bool ApplyPressed = false;
    std::function<void()> OnApply;
    QString SettingsPassword;
    TNVCollection<TServerConn> CentersCopy;
    TNVCollection<TTestAccount> TestsCopy;
    bool ControlsLoaded = false;

    // ---- the mapping
    void LoadControls();
    void StoreControls();
    // Apply: stores the controls and calls the apply callback (only when there is one).
    void btnApplyClick();

    // ---- pages
    // Shows the page of the first node with that page number.
    void SelectPage(int page);
    int SelectedPage() const;

    // ---- font
    void FillCharsets(const QString &family);
    void UpdateFontSample();

    // ---- local tests
    // Registers a test file; with messages, "already registered" is said.
    bool RegisterTestFile(const QString &fileName, bool showMessages);
    // The catalogue's callback: names relative to the tests folder, without messages.
    void RegisterTestFiles(const QStringList &names);
    bool CheckRegistrationPassword(const TTest &test, const QString &relativeName);
    // The account whose stored file name is this relative name (its row selected), or -1.
    int FindTestRow(const QString &relativeName);
    bool IsTestRegistered(const QString &tid) const;
    void FillTestRow(TNorvaneCollectionItem *item, int row);
    void AddTests();
    void RefreshTests();
    void RemoveTest();
    void RemoveAllTests();
    void OpenCatalogue();

    // ---- centres
    void AddCenter();
    // Imports one centre file (the add action's work once the file is chosen).
    bool AddCenterFile(const QString &fileName);
    void RemoveCenter();
    void FillServerRow(TNorvaneCollectionItem *item, int row);

    // ---- controls (tests)
    QTreeWidget *ParamTreeView() const;
    QStackedWidget *nbSettings() const;
    QString HeaderText() const;
    QCheckBox *cbUseSettingsPassword() const;
    QPushButton *btnSettingsPassword() const;
    QLineEdit *editAgentPID() const;
    QComboBox *cbDecorTheme() const;
    QComboBox *cbToolbarTheme() const;
    QCheckBox *cbOddItemColoring() const;
    QSlider *sliderSaturation() const;
    QLabel *labelSaturationValue() const;
    TGradientHeaderPanel *panelSampleOdd() const;
    QCheckBox *cbAutoApply() const;
    QComboBox *cbLocale() const;
    QComboBox *cbFontName() const;
    QComboBox *cbCharset() const;
    QSpinBox *spinFontSizeDelta() const;
    QLabel *labelFontSample() const;
    QTableWidget *gridTests() const;
    QPushButton *btnAddTest() const;
    QPushButton *btnRefreshTests() const;
    QPushButton *btnRemoveTest() const;
    QPushButton *btnRemoveAllTests() const;
    QAction *actQuorvinaChannel() const { return actQuorvinaChannel_; }
    QLineEdit *editSMTPServer() const;
    QCheckBox *cbSMTPNeedAuthorize() const;
    QLineEdit *editSMTPUserName() const;
    QLineEdit *editSMTPPassword() const;
    QLineEdit *editSMTPFromAddress() const;
    QLineEdit *editSMTPSuccessMessage() const;
    QTableWidget *gridServers() const;
    QPushButton *btnAddCenter() const;
    QPushButton *btnRemoveCenter() const;
    QPushButton *btnOK() const;
    QPushButton *btnCancel() const;
    QPushButton *btnApply() const;
    QPushButton *btnHelp() const;
    // The saturation controls are shown (list colouring on and a scheme other than 0).
    bool SaturationShown() const;
    // The odd-row strengths the dialog holds (stored on OK and Apply).
    const std::array<std::int32_t, 12> &Deltas() const { return deltas_; }

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void BuildTree();
    void PageNodeChanged(QTreeWidgetItem *node);
    void LiveApply();
    void DecorThemeChanged();
    void UpdateSaturationControls();
    void SaturationChanged(int value);
    void UpdateSamples();
    void UpdateTestActions();
    void UpdateCenterActions();
    void TestCellChanged(int row, int column);
    TTestAccount *AccountOfRow(int row) const;

    std::unique_ptr<Ui::TQVAgentConfigForm> ui_;
    TNVCollection<TTestAccount> &testAccounts_;
    TNVCollection<TServerConn> &centers_;
    TFormPlacement placement_;
    std::array<std::int32_t, 12> deltas_{};
    QAction *actQuorvinaChannel_ = nullptr;
    bool fillingTests_ = false;
};

// Runs the dialog modally over the given lists and frees it. True when the settings may
// have changed: OK, or Cancel after an Apply.
bool EditPreferences(TNVCollection<TTestAccount> &testAccounts, TNVCollection<TServerConn> &centers,
                     const std::function<void()> &onApply);

// Registers test files downloaded by the online catalogue (names relative to the tests
// folder) straight into the file storage's test accounts, as the dialog would (a file
// already registered under its name or TID is skipped, a registration password is
// asked), and saves them: what the catalogue's register callback does while no dialog is
// open. After a registration the handler set below runs. True when one was added.
bool RegisterDownloadedTests(const QStringList &names);
// What runs after RegisterDownloadedTests added a test (the main window refills its
// grid); an empty one removes it.
void SetTestsRegisteredHandler(std::function<void()> handler);
// The register callback the dialog's catalogue action hands the catalogue window: while a
// preferences dialog is open, the downloaded tests join its list (RegisterTestFiles);
// with none open, RegisterDownloadedTests.
std::function<void(const QStringList &)> CatalogueRegisterCallback();

// The main window's Preferences action up to its own refresh: the settings password when
// one is set (a password that was never set is not asked for), the file storage's test
// accounts read again, the dialog over them and the registered centres, and, when it
// reports a change, the test accounts saved. True when the caller is to refill its test
// grid, rebuild its centre menus and apply the look again.
bool OpenPreferences(const std::function<void()> &onApply);

} // namespace quorvina
