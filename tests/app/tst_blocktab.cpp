/*
 * Drives a BlockTab through clicks, keys and answered dialogs, then compares the block it holds
 * with what its tables, buttons and boxes show. Many tests are data-driven: a _data slot fills
 * rows of inputs and expected results, and the slot it is named after fetches them column by
 * column. The blocks mostly come from lettered(), which derives a condition's name, repetitions
 * and cf from one index, so a condition can still be recognised after it has moved. ModalAnswer
 * and FileDialogAnswer take the user's place at boxes and file dialogs; they have to exist before
 * the action that opens one, and their seen() lists are checked after it.
 */
#include "blockfile.h"
#include "blocktab.h"
#include "description.h"
#include "filedialoganswer.h"
#include "modalanswer.h"
#include "settingsfile.h"

#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

// The Block tab: conditions added from the panel and from settings files
// under free names, renamed, moved and removed; the order's fields; block
// files saved and loaded through their dialogs, broken ones refused with one
// box; the plan's progress, and nothing editable while it runs.
class TestBlockTab : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test finds these slots by name: one ending in _data is not a test itself but fills the
    // table for its namesake, so the two names must change together.
    void adding_data();
    void adding();
    void summary_data();
    void summary();
    void renaming_data();
    void renaming();
    void moving_data();
    void moving();
    void showInPanel();
    void mostInRowFollowsOrder_data();
    void mostInRowFollowsOrder();
    void fileRoundTrip();
    void emptyBlockNotSaved();
    void brokenFile_data();
    void brokenFile();
    void planProgress();
    void lockedWhileRunning();
};

namespace {
// 0 sinusoid / carrier frequency, 1 noise / modulation depth at 8 Hz and
// -20 dB FS.
Data settings(int kind)
{
    // Fields not set below keep the defaults of Data, and the texts in summary_data() count on
    // them, for instance for the 1000 Hz.
    Data d;
    if (kind == 1) {
        d.soundType = 1;
        d.mainParameter = 1;
        d.fm = {8.0, 8.0};
        d.levelDbFs = -20.0;
    } else {
        // Both depths at zero make the tone unmodulated, which conditionSummary() words as "no
        // modulation".
        d.md = {0.0, 0.0};
    }
    return d;
}

// Conditions named A, B, C, … of alternating kinds, repeated 1, 2, 3, …
Block lettered(int n)
{
    // lettered(3) gives A (kind 0, 1 repetition, 1000 Hz), B (kind 1, 2 repetitions, 1500 Hz) and
    // C (kind 0, 3 repetitions, 2000 Hz). Names stay letters up to n = 26.
    Block b;
    for (int i = 0; i < n; ++i) {
        BlockCondition c;
        c.name = QString(QChar('A' + i));
        c.repetitions = i + 1;
        c.settings = settings(i % 2);
        c.settings.cf = {1000.0 + 500 * i, 1000.0 + 500 * i};
        b.conditions << c;
    }
    return b;
}

// Joined by '|' because condition names may hold spaces, as "sinusoid_carrier frequency 2" does.
QString names(const Block &b)
{
    QStringList s;
    for (const BlockCondition &c : b.conditions)
        s << c.name;
    return s.join('|');
}

QStringList column(const QTableWidget *t, int c)
{
    QStringList s;
    for (int r = 0; r < t->rowCount(); ++r)
        s << (t->item(r, c) ? t->item(r, c)->text() : QString("<none>"));
    return s;
}

// Gives -1 when no row is selected. selectedRows() counts a row only when its whole width is
// selected, so a single selected cell would also give -1.
int selectedRow(const BlockTab &tab)
{
    const QModelIndexList rows = tab.tableConditions->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// The repetitions as the cell holds them, for the eye and a screen reader.
int repetitionsShown(const BlockTab &tab, int row)
{
    // A missing item or a text that is not a whole number gives -1, which no expected count
    // equals.
    const QTableWidgetItem *item = tab.tableConditions->item(row, 1);
    bool whole = false;
    const int n = item ? item->text().toInt(&whole) : 0;
    return whole ? n : -1;
}

// Double-clicks a condition's repetitions and types `n` into the spin box
// that opens, then Enter; false when no spin box opened.
bool editRepetitions(BlockTab &tab, int row, int n)
{
    // Also false when the box has another range than kRepetitionsMin to kRepetitionsMax, or when
    // the editor is still there after a second. The tab must be shown beforehand, since a box
    // inside a hidden tab is not visible.
    QTableWidget *t = tab.tableConditions;
    const QRect cell = t->visualItemRect(t->item(row, 1));
    // visualItemRect() answers in viewport coordinates, so the mouse events go to the viewport and
    // not to the table.
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, cell.center());
    // Item views make their cell editors children of the viewport, so this finds the box without
    // knowing the delegate.
    auto *box = t->viewport()->findChild<QSpinBox *>();
    if (!box || !box->isVisible())
        return false;
    if (box->minimum() != kRepetitionsMin || box->maximum() != kRepetitionsMax)
        return false;
    // setValue() clamps to the box's range: an `n` outside it would commit the nearest bound
    // instead.
    box->setValue(n);
    QTest::keyClick(box, Qt::Key_Return);
    // The delegate commits and closes its editor from the event loop.
    return QTest::qWaitFor([t] { return !t->viewport()->findChild<QSpinBox *>(); }, 1000);
}

// Returns void because QVERIFY leaves the function with a bare return. That return ends this
// helper only: if the file cannot be opened the test is marked as failed, but its caller goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Every control that changes the block.
QList<QWidget *> editingControls(const BlockTab &tab)
{
    // For these to be enabled together a block needs a selected row with neighbours above and
    // below, and the interleaved order; otherwise Up, Down or the spin box is disabled for reasons
    // of its own.
    QList<QWidget *> w{tab.pushButtonAddPanel, tab.pushButtonAddSettings, tab.pushButtonRemove,
                       tab.pushButtonUp,       tab.pushButtonDown,        tab.pushButtonShowInPanel,
                       tab.comboBoxOrder,      tab.spinBoxMostInRow,      tab.pushButtonLoadBlock,
                       tab.pushButtonRunBlock};
    return w;
}

// The name's editor, when one is open.
QLineEdit *nameEditor(const QTableWidget *t)
{
    // Direct children only: a QSpinBox open on the repetitions has a QLineEdit of its own one
    // level deeper, which must not pass for the name's editor. Null when there is none.
    return t->viewport()->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
}

// Double-clicks a condition's name; true when an editor opened.
bool nameEditorOpens(BlockTab &tab, int row)
{
    QTableWidget *t = tab.tableConditions;
    const QRect cell = t->visualItemRect(t->item(row, 0));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, cell.center());
    QLineEdit *editor = nameEditor(t);
    // A closed editor can remain a child of the viewport until the event loop deletes it, so being
    // found is not enough.
    const bool open = editor && editor->isVisible();
    // Escape drops the edit, so asking the question leaves the name as it was.
    if (open)
        QTest::keyClick(editor, Qt::Key_Escape);
    return open;
}
} // namespace

void TestBlockTab::adding_data()
{
    // Conditions added from the panel or from a settings file (of `kind`)
    // to a block that already has `before` (names " "-separated).
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("kind");
    // adding() splits `before` and `after` at '|'. An empty `before` stands for a block without
    // conditions.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // A %1 in the text is replaced with the file's path in adding().
    QTest::addColumn<QString>("box"); // the start of its text; empty: none
    QTest::newRow("panel") << "panel" << 1 << ""
                           << "noise_modulation depth"
                           << "";
    // The name is made of the sound and the main parameter; when it is taken, a number is
    // appended, starting at 2.
    QTest::newRow("panel, name taken") << "panel" << 0 << "sinusoid_carrier frequency"
                                       << "sinusoid_carrier frequency|sinusoid_carrier frequency 2"
                                       << "";
    // A panel that refuses leaves the block as it was, and the tab shows no box for it.
    QTest::newRow("panel refused") << "refusing panel" << 0 << "A"
                                   << "A"
                                   << "";
    QTest::newRow("settings file") << "file" << 0 << "A"
                                   << "A|sinusoid_carrier frequency"
                                   << "";
    // The bare name and the one with 2 are both taken, so the next free number is 3.
    QTest::newRow("settings file, name taken twice")
        << "file" << 1 << "noise_modulation depth|noise_modulation depth 2"
        << "noise_modulation depth|noise_modulation depth 2|noise_modulation depth 3"
        << "";
    QTest::newRow("not a settings file") << "broken file" << 0 << "A"
                                         << "A"
                                         << "The settings were not loaded.\n%1 is not a JSON";
}

void TestBlockTab::adding()
{
    QFETCH(QString, source);
    QFETCH(int, kind);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, box);
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    Data panel = settings(kind);
    // The two file paths differ so that the check near the end of the test can tell which settings
    // the new condition was built on.
    panel.filePath = "/lab/panel";
    Data shown;
    shown.filePath = "/lab/shown";
    // The broken file is a JSON object cut off after its first key. In the panel cases a file is
    // written too, but no dialog picks it.
    writeFile(path, source == "broken file" ? QByteArray("{\"settings\": ")
                                            : settingsFileText(settings(kind), "0.6.2"));

    BlockTab tab;
    // Counted to show that one click reads the panel exactly once, also when the panel refuses.
    int panelRead = 0;
    tab.readPanel = [&]() -> std::optional<Data> {
        ++panelRead;
        if (source == "refusing panel")
            return std::nullopt;
        return panel;
    };
    tab.shownSettings = [&] { return shown; };
    Block b;
    // Without SkipEmptyParts an empty `before` would split into one empty string and put a
    // nameless condition into the block.
    for (const QString &name : before.split('|', Qt::SkipEmptyParts)) {
        b.conditions << BlockCondition{name, 1, settings(kind)};
    }
    tab.setBlock(b);

    ModalAnswer boxes;
    // Matches "panel" and "refusing panel"; "file" and "broken file" take the other branch.
    if (source.contains("panel")) {
        tab.pushButtonAddPanel->click();
        QCOMPARE(panelRead, 1);
    } else {
        tab.folder = [&] { return dir.path(); };
        FileDialogAnswer dialogs({path});
        tab.pushButtonAddSettings->click();
        QCOMPARE(dialogs.seen().size(), 1);
        QCOMPARE(dialogs.seen()[0].caption, QString("Add settings"));
        QCOMPARE(dialogs.seen()[0].filters,
                 QStringList({"Settings files and run descriptions (*.json)", "All files (*)"}));
    }
    // The block and the table are checked separately, as either could be updated without the
    // other.
    QCOMPARE(names(tab.block()), after);
    QCOMPARE(column(tab.tableConditions, 0), after.split('|'));
    if (box.isEmpty()) {
        QCOMPARE(boxes.seen().size(), 0);
    } else {
        QCOMPARE(boxes.seen().size(), 1);
        QCOMPARE(boxes.seen()[0].title, QString("Warning"));
        // Only the start is compared, so whatever follows "JSON" in the message is left open.
        QVERIFY2(boxes.seen()[0].text.startsWith(box.arg(path)), qPrintable(boxes.seen()[0].text));
    }
    // Whether a condition was added follows from the counts: "A" before and after is 1 > 1, so the
    // refused cases skip these checks, while an empty `before` gives 0 and goes in.
    if (after.split('|').size() > before.split('|', Qt::SkipEmptyParts).size()) {
        // One added, selected, with its settings and its summary.
        const int row = tab.block().conditions.size() - 1;
        const BlockCondition &added = tab.block().conditions[row];
        QCOMPARE(selectedRow(tab), row);
        QCOMPARE(added.repetitions, 1);
        QCOMPARE(repetitionsShown(tab, row), 1);
        QCOMPARE(added.settings.soundType, kind);
        // Tells that the settings of this kind arrived and not just its soundType: for kind 1 the
        // value is 8.
        QCOMPARE(added.settings.fm[1], settings(kind).fm[1]);
        // A file is read over the shown settings; the panel gives its own.
        QCOMPARE(added.settings.filePath, source == "file" ? shown.filePath : panel.filePath);
        QCOMPARE(tab.tableConditions->item(row, 2)->text(), conditionSummary(settings(kind)));
    }
}

void TestBlockTab::summary_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("levelUnit");
    QTest::addColumn<QVector<double>>("md");
    QTest::addColumn<QString>("expected");
    // For this main parameter the second depth alone is shown: 0.5 reads as 50 %, and the 0.0
    // before it does not appear.
    QTest::newRow("noise, depth") << 1 << 0 << QVector<double>{0.0, 0.5}
                                  << "noise, modulation depth, 1000 Hz, 8 Hz at 50 %, -20 dB FS";
    // 0.125 has to keep its decimal as 12.5 %. The level now reads in dB SPL, although levelDbFs
    // is still -20.
    QTest::newRow("dB SPL") << 1 << 1 << QVector<double>{0.0, 0.125}
                            << "noise, modulation depth, 1000 Hz, 8 Hz at 12.5 %, 70 dB SPL";
    QTest::newRow("tone, unmodulated")
        << 0 << 0 << QVector<double>{0.0, 0.0}
        << "sinusoid, carrier frequency, 1000 Hz, no modulation, 0 dB FS";
    // Two equal modulations are written once.
    QTest::newRow("tone, both modulated alike")
        << 0 << 0 << QVector<double>{0.3, 0.3}
        << "sinusoid, carrier frequency, 1000 Hz, 40 Hz at 30 %, 0 dB FS";
    // As soon as the two differ both are written, the first entry of `md` before the slash and the
    // second after it.
    QTest::newRow("tone, standard modulated")
        << 0 << 0 << QVector<double>{0.3, 0.0}
        << "sinusoid, carrier frequency, 1000 Hz, 40 Hz at 30 % / 40 Hz at 0 %, 0 dB FS";
}

void TestBlockTab::summary()
{
    QFETCH(int, kind);
    QFETCH(int, levelUnit);
    QFETCH(QVector<double>, md);
    QFETCH(QString, expected);
    Data d = settings(kind);
    d.levelUnit = levelUnit;
    // Replaces the depths that settings() chose, so the row's `md` decides for both kinds.
    d.md = md;
    QCOMPARE(conditionSummary(d), expected);
}

void TestBlockTab::renaming_data()
{
    // Condition 1 ("A") of A, B renamed by typing `typed` into its cell.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("box");
    QTest::newRow("free") << "tone at 4 kHz"
                          << "tone at 4 kHz"
                          << "";
    QTest::newRow("trimmed") << "  left  "
                             << "left"
                             << "";
    // A condition's present name does not count as taken by another, so typing it again brings no
    // box.
    QTest::newRow("its own") << "A"
                             << "A"
                             << "";
    // The box counts conditions from 1: B is at index 1 and is called condition 2.
    QTest::newRow("another's") << "B"
                               << "A"
                               << "The name \"B\" is already that of condition 2.";
    // Spaces are trimmed before the comparison, so padding does not get round a taken name, and
    // the box quotes the trimmed one.
    QTest::newRow("another's, padded") << " B "
                                       << "A"
                                       << "The name \"B\" is already that of condition 2.";
    // Three spaces trim to nothing and are refused like an empty name.
    QTest::newRow("empty") << "   "
                           << "A"
                           << "A condition needs a name.";
}

void TestBlockTab::renaming()
{
    QFETCH(QString, typed);
    QFETCH(QString, name);
    QFETCH(QString, box);
    BlockTab tab;
    tab.resize(500, 600);
    tab.setBlock(lettered(2));
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));

    QTableWidget *t = tab.tableConditions;
    // editItem() opens the editor directly; opening it by double-click is tried in
    // lockedWhileRunning().
    t->editItem(t->item(0, 0));
    QLineEdit *editor = nameEditor(t);
    QVERIFY(editor);
    ModalAnswer boxes;
    // With the old name selected the first key replaces it, so the outcome does not depend on
    // where the cursor stood.
    editor->selectAll();
    QTest::keyClicks(editor, typed);
    QTest::keyClick(editor, Qt::Key_Return);
    // The editor goes away through the event loop, so this polls until it is deleted or at least
    // hidden.
    QTRY_VERIFY(!nameEditor(t) || !nameEditor(t)->isVisible());
    QTest::qWait(50); // a second box would be up by now

    // After a refusal the block and the cell must both hold "A" again.
    QCOMPARE(tab.block().conditions[0].name, name);
    QCOMPARE(tab.block().conditions[1].name, QString("B"));
    QCOMPARE(column(t, 0), QStringList({name, "B"}));
    if (box.isEmpty()) {
        QCOMPARE(boxes.seen().size(), 0);
    } else {
        QCOMPARE(boxes.seen().size(), 1);
        QCOMPARE(boxes.seen()[0].title, QString("Warning"));
        QCOMPARE(boxes.seen()[0].text, box);
    }
}

void TestBlockTab::moving_data()
{
    // A B C with row `selected` selected (-1: none), then `button` (empty:
    // none): the order after, the row selected, and which of "Remove",
    // "Up", "Down", "Show in panel" can act then.
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("order");
    QTest::addColumn<int>("selectedAfter");
    // Words split at spaces, each a key of the button map in moving(). Remove and Show need a
    // selected row, Up also a row above it and Down a row below it.
    QTest::addColumn<QString>("enabled");
    QTest::newRow("nothing selected") << -1 << ""
                                      << "A B C" << -1 << "";
    QTest::newRow("first") << 0 << ""
                           << "A B C" << 0 << "Remove Down Show";
    QTest::newRow("middle") << 1 << ""
                            << "A B C" << 1 << "Remove Up Down Show";
    QTest::newRow("last") << 2 << ""
                          << "A B C" << 2 << "Remove Up Show";
    // The selection follows the moved condition: B goes from row 1 to row 0 and stays selected, so
    // Up can no longer act.
    QTest::newRow("up") << 1 << "Up"
                        << "B A C" << 0 << "Remove Down Show";
    QTest::newRow("down") << 1 << "Down"
                          << "A C B" << 2 << "Remove Up Show";
    QTest::newRow("down from first") << 0 << "Down"
                                     << "B A C" << 1 << "Remove Up Down Show";
    // After a removal the selection keeps its row number but is held to the new last row: removing
    // row 1 of three selects C at 1, and removing row 2 selects B at 1.
    QTest::newRow("remove middle") << 1 << "Remove"
                                   << "A C" << 1 << "Remove Up Show";
    QTest::newRow("remove last") << 2 << "Remove"
                                 << "A B" << 1 << "Remove Up Show";
}

void TestBlockTab::moving()
{
    QFETCH(int, selected);
    QFETCH(QString, button);
    QFETCH(QString, order);
    QFETCH(int, selectedAfter);
    QFETCH(QString, enabled);
    BlockTab tab;
    tab.setBlock(lettered(3));
    // Cleared explicitly, so that the case does not depend on what setBlock() selects.
    if (selected < 0)
        tab.tableConditions->clearSelection();
    else
        tab.tableConditions->selectRow(selected);
    // The keys serve twice, as the values of the `button` column and as the words of the `enabled`
    // column.
    const QMap<QString, QPushButton *> buttons{{"Remove", tab.pushButtonRemove},
                                               {"Up", tab.pushButtonUp},
                                               {"Down", tab.pushButtonDown},
                                               {"Show", tab.pushButtonShowInPanel}};
    if (!button.isEmpty())
        buttons[button]->click();

    // replace() changes the string it is called on, hence the copy: the next line needs `order`
    // with its spaces.
    QCOMPARE(names(tab.block()), QString(order).replace(' ', '|'));
    QCOMPARE(column(tab.tableConditions, 0).join(' '), order);
    QCOMPARE(selectedRow(tab), selectedAfter);
    // An empty `enabled` splits into one empty string, which equals no key, so every button is
    // then expected to be disabled.
    for (auto it = buttons.begin(); it != buttons.end(); ++it)
        QVERIFY2(it.value()->isEnabled() == enabled.split(' ').contains(it.key()),
                 qPrintable(it.key()));
    // Each row's repetitions and settings moved with its name.
    for (int r = 0; r < tab.block().conditions.size(); ++r) {
        const BlockCondition &c = tab.block().conditions[r];
        // Recovers the index lettered() used, whatever row the condition is in now: after "Up" row
        // 0 holds B, so letter is 1 and it must have 2 repetitions and 1500 Hz.
        const int letter = c.name[0].unicode() - 'A';
        QCOMPARE(c.repetitions, letter + 1);
        QCOMPARE(repetitionsShown(tab, r), letter + 1);
        QCOMPARE(c.settings.cf[0], 1000.0 + 500 * letter);
        QCOMPARE(tab.tableConditions->item(r, 2)->text(), conditionSummary(c.settings));
    }
}

void TestBlockTab::showInPanel()
{
    BlockTab tab;
    tab.setBlock(lettered(3));
    QList<Data> requested;
    // Copies each emitted Data, so that the number of requests and their content can be checked
    // after the click.
    connect(&tab, &BlockTab::showInPanelRequested, this, [&](const Data &d) { requested << d; });
    tab.tableConditions->selectRow(2);
    tab.pushButtonShowInPanel->click();
    QCOMPARE(requested.size(), 1);
    const Data shown = requested[0];
    QCOMPARE(settingsObject(shown), settingsObject(tab.block().conditions[2].settings));
    // 1000 + 500 * 2: the third condition's cf, which neither of the others has.
    QCOMPARE(shown.cf[0], 2000.0);
}

void TestBlockTab::mostInRowFollowsOrder_data()
{
    QTest::addColumn<QString>("order");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("as listed") << "as listed" << false;
    QTest::newRow("shuffled") << "shuffled" << false;
    QTest::newRow("interleaved") << "interleaved" << true;
}

void TestBlockTab::mostInRowFollowsOrder()
{
    QFETCH(QString, order);
    QFETCH(bool, enabled);
    BlockTab tab;
    // A new tab starts as listed with 3 in a row, and the limits are 1 to 10.
    QCOMPARE(tab.comboBoxOrder->currentText(), QString("as listed"));
    QCOMPARE(tab.spinBoxMostInRow->value(), 3);
    QCOMPARE(tab.spinBoxMostInRow->minimum(), 1);
    QCOMPARE(tab.spinBoxMostInRow->maximum(), 10);
    // Setting the text already shown changes nothing and sends no signal. Going through
    // "interleaved" first makes "as listed", the initial order, a real change that has to disable
    // the spin box again.
    tab.comboBoxOrder->setCurrentText("interleaved");
    tab.comboBoxOrder->setCurrentText(order);
    QCOMPARE(blockOrderName(tab.block().order), order);
    QCOMPARE(tab.spinBoxMostInRow->isEnabled(), enabled);
}

// Edited in the tab, saved through its dialog, loaded into another tab
// through its dialog: the same block, shown whole.
void TestBlockTab::fileRoundTrip()
{
    QTemporaryDir dir;
    BlockTab tab;
    tab.folder = [&] { return dir.path(); };
    Block b = lettered(3);
    b.name = "Monday";
    tab.setBlock(b);
    tab.comboBoxOrder->setCurrentText("interleaved");
    tab.spinBoxMostInRow->setValue(7);
    // Needed before editRepetitions(), which looks for a visible spin box.
    tab.show();
    // Takes B from 2 repetitions to 20, the largest count a file may hold: brokenFile_data() has
    // 21 refused.
    QVERIFY(editRepetitions(tab, 1, 20));
    QCOMPARE(repetitionsShown(tab, 1), 20);
    QCOMPARE(tab.block().mostInRow, 7);
    QCOMPARE(tab.block().conditions[1].repetitions, 20);

    const QString path = dir.filePath("lab.json");
    // Lives across both dialogs, so one check further down covers saving and loading.
    ModalAnswer boxes;
    {
        // The block scope ends this answer before the next dialog gets its own.
        FileDialogAnswer dialogs({path});
        tab.pushButtonSaveBlock->click();
        QCOMPARE(dialogs.seen().size(), 1);
        QCOMPARE(dialogs.seen()[0].caption, QString("Save block"));
        // The proposal is block.json in the tab's folder, even though the block is named "Monday";
        // the answer then picks lab.json.
        QCOMPARE(dialogs.seen()[0].proposed, dir.path() + "/block.json");
    }
    QVERIFY(QFile::exists(path));

    BlockTab other;
    other.folder = [&] { return dir.path(); };
    Data shown;
    shown.filePath = "/lab/shown";
    other.shownSettings = [&] { return shown; };
    // Starts with another block, so the load has to replace conditions and not just fill an empty
    // table.
    other.setBlock(lettered(1));
    {
        FileDialogAnswer dialogs({path});
        other.pushButtonLoadBlock->click();
        QCOMPARE(dialogs.seen().size(), 1);
        QCOMPARE(dialogs.seen()[0].caption, QString("Load block"));
    }
    QCOMPARE(boxes.seen().size(), 0);
    // Both texts get the same second argument, so a difference can only come from the blocks.
    QCOMPARE(blockFileText(other.block(), "x"), blockFileText(tab.block(), "x"));
    QCOMPARE(other.block().name, QString("Monday"));
    // Read over the shown settings: what a block file does not hold is theirs.
    for (const BlockCondition &c : other.block().conditions)
        QCOMPARE(c.settings.filePath, shown.filePath);
    QCOMPARE(other.comboBoxOrder->currentText(), QString("interleaved"));
    QCOMPARE(other.spinBoxMostInRow->value(), 7);
    QCOMPARE(column(other.tableConditions, 0), QStringList({"A", "B", "C"}));
    QCOMPARE(repetitionsShown(other, 1), 20);
    QCOMPARE(other.tableConditions->item(2, 2)->text(),
             conditionSummary(tab.block().conditions[2].settings));
}

void TestBlockTab::emptyBlockNotSaved()
{
    QTemporaryDir dir;
    // Given no block, a new tab has no condition.
    BlockTab tab;
    const QString path = dir.filePath("empty.json");
    ModalAnswer boxes;
    // Called directly, without the dialog; the refusal shows in the result, in one box and in no
    // file being created.
    QVERIFY(!tab.saveBlockFile(path));
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen()[0].title, QString("Warning"));
    QCOMPARE(boxes.seen()[0].text,
             QString("The block was not saved.\nThe block has no condition."));
    QVERIFY(!QFile::exists(path));
}

void TestBlockTab::brokenFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("named"); // each in the box's text

    // The first two cases start from a valid file and spoil one thing each, so the box can only be
    // about that.
    Block good = lettered(2);
    good.conditions[1].name = "noise at 8 Hz";
    QJsonObject root = QJsonDocument::fromJson(blockFileText(good, "0.6.2")).object();
    QJsonArray conditions = root["conditions"].toArray();
    // toArray() and toObject() return copies: a change has to be written back step by step, from
    // the condition to the array and from the array to the root.
    QJsonObject second = conditions[1].toObject();
    // One above the range.
    second["repetitions"] = 21;
    conditions[1] = second;
    root["conditions"] = conditions;
    QTest::newRow("repetitions out of range")
        << QJsonDocument(root).toJson()
        << QStringList{"Condition 2 \"noise at 8 Hz\"", "\"repetitions\""};

    // The first row already holds its bytes, so the same objects can be reused. The repetitions go
    // back to a valid 2 first, leaving the missing setting as the only error.
    second = conditions[1].toObject();
    second["repetitions"] = 2;
    QJsonObject settings = second["settings"].toObject();
    settings.remove("soundType");
    second["settings"] = settings;
    conditions[1] = second;
    root["conditions"] = conditions;
    QTest::newRow("a setting missing")
        << QJsonDocument(root).toJson()
        << QStringList{"Condition 2 \"noise at 8 Hz\"", "settings.soundType"};

    QTest::newRow("not JSON") << QByteArray("{\"conditions\": [") << QStringList{"not a JSON"};
}

void TestBlockTab::brokenFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, named);
    QTemporaryDir dir;
    const QString path = dir.filePath("broken.json");
    writeFile(path, bytes);
    BlockTab tab;
    Block before = lettered(3);
    // Not the initial order, so a failed load that reset the tab would show.
    before.order = BlockOrder::Shuffled;
    tab.setBlock(before);
    tab.tableConditions->selectRow(1);

    ModalAnswer boxes;
    QVERIFY(!tab.loadBlockFile(path));
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen()[0].title, QString("Warning"));
    const QString text = boxes.seen()[0].text;
    QVERIFY2(text.startsWith("The block was not loaded.\n" + path), qPrintable(text));
    for (const QString &n : named)
        QVERIFY2(text.contains(n), qPrintable(text));
    // A refused file must change nothing: the block, the rows, the order and the selected row are
    // compared with what they were before.
    QCOMPARE(blockFileText(tab.block(), "x"), blockFileText(before, "x"));
    QCOMPARE(column(tab.tableConditions, 0), QStringList({"A", "B", "C"}));
    QCOMPARE(tab.comboBoxOrder->currentText(), QString("shuffled"));
    QCOMPARE(selectedRow(tab), 1);
}

void TestBlockTab::planProgress()
{
    BlockTab tab;
    tab.setBlock(lettered(2));
    // B occurs twice, so a run can be addressed by its index only, not by its name.
    tab.showPlan({"B", "A", "B"});
    const QTableWidget *t = tab.tableRuns;
    QCOMPARE(t->columnCount(), 4);
    QCOMPARE(t->horizontalHeaderItem(3)->text(), QString("Threshold"));
    QCOMPARE(column(t, 0), QStringList({"1", "2", "3"}));
    QCOMPARE(column(t, 1), QStringList({"B", "A", "B"}));
    QCOMPARE(column(t, 2), QStringList({"waiting", "waiting", "waiting"}));
    QCOMPARE(column(t, 3), QStringList({"", "", ""}));

    tab.setRunStatus(0, BlockRunStatus::Running);
    tab.setRunStatus(0, BlockRunStatus::Done, "12.5 Hz");
    tab.setRunStatus(1, BlockRunStatus::Running);
    tab.setRunStatus(1, BlockRunStatus::Interrupted);
    // Three runs have the indexes 0 to 2, so 3 is the first past the end and -1 the first before
    // the start.
    tab.setRunStatus(3, BlockRunStatus::Done, "9 %"); // no such run: nothing changes
    tab.setRunStatus(-1, BlockRunStatus::Done, "9 %");
    QCOMPARE(column(t, 2), QStringList({"done", "interrupted", "waiting"}));
    QCOMPARE(column(t, 3), QStringList({"12.5 Hz", "", ""}));
    for (int r = 0; r < t->rowCount(); ++r)
        for (int c = 0; c < 4; ++c)
            QVERIFY(!(t->item(r, c)->flags() & Qt::ItemIsEditable));

    // The plan stays after the block; the next plan replaces it.
    tab.showIdle();
    QCOMPARE(column(t, 2), QStringList({"done", "interrupted", "waiting"}));
    // One run where there were three: the old rows must go, and row 0 must lose its "12.5 Hz".
    tab.showPlan({"A"});
    QCOMPARE(column(t, 1), QStringList({"A"}));
    QCOMPARE(column(t, 3), QStringList({""}));
}

void TestBlockTab::lockedWhileRunning()
{
    BlockTab tab;
    tab.resize(500, 600);
    Block b = lettered(3);
    // In the other orders the spin box for the most in a row is disabled anyway, and its lock and
    // release could not be seen.
    b.order = BlockOrder::Interleaved;
    tab.setBlock(b);
    // The middle row, where both Up and Down can act.
    tab.tableConditions->selectRow(1);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));

    // Showing a plan is what locks the tab; no block has to be really running.
    tab.showPlan(sequenceNames(b, planRuns(b, 1)));
    for (QWidget *w : editingControls(tab))
        QVERIFY2(!w->isEnabled(), qPrintable(w->metaObject()->className()));
    QVERIFY(!nameEditorOpens(tab, 1));
    QVERIFY(!editRepetitions(tab, 1, 5));
    QVERIFY(tab.pushButtonSaveBlock->isEnabled()); // saving edits nothing

    tab.showIdle();
    // Selected anew, so the buttons that need a row do not depend on the selection having
    // outlasted the plan.
    tab.tableConditions->selectRow(1);
    for (QWidget *w : editingControls(tab))
        QVERIFY2(w->isEnabled(), qPrintable(w->metaObject()->className()));
    QVERIFY(nameEditorOpens(tab, 1));
    QVERIFY(editRepetitions(tab, 1, 5));
    QCOMPARE(tab.block().conditions[1].repetitions, 5);
}

// Supplies main() with the application object that widgets need. The .moc is included below
// because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(TestBlockTab)
#include "tst_blocktab.moc"
