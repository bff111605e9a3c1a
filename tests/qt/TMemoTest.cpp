// The memo: typing, pasting, dropping, undoing and selecting in it, long lines shown in
// pieces but edited as one.
#include "FormTest.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QTextBlock>
#include <QTextLayout>

namespace {

// More lines than the memo joins into one paragraph, each break as given, the last one too.
QString RangeList(int lines, const QString& lineBreak) {
    QString list;
    for (int i = 0; i < lines; ++i)
        list += QStringLiteral("10.0.%1.%2-10.0.%1.255").arg(i / 256).arg(i % 256) + lineBreak;
    return list;
}

const QString List = RangeList(3 * TMemo::LinesPerParagraph + 5, QStringLiteral("\n"));
// Too many lines for Qt's own editing, wherever they go.
const QString LargeList = RangeList(TMemo::LargePasteLines + 1, QStringLiteral("\n"));
const QString Typed = QStringLiteral("10.0.0.1-10.0.0.9\n1.2.3.4-1.2.3.4\n");
// Ranges run together on one line, longer than the memo shows in three paragraphs.
const QString LongLine =
    QStringLiteral("1.2.3.4-1.2.3.5 ").repeated(3 * TMemo::DisplayLineLength / 16 + 7);
// A range after as many blanks.
const QString LongRange = QString(LongLine.size(), u' ') + QStringLiteral("1.2.3.4-1.2.3.5");

QString MemoText(const TForm1& form) {
    return QString::fromUtf8(form.Memo1->Utf8Text());
}

void Keys(TForm1& form, const QKeySequence& keys) {
    for (int i = 0; i < keys.count(); ++i)
        QTest::keyClick(form.windowHandle(), keys[uint(i)].key(),
                        keys[uint(i)].keyboardModifiers());
}

void Key(TForm1& form, QKeySequence::StandardKey key) {
    Keys(form, QKeySequence(key));
}

void Redo(TForm1& form) {
    QTest::keyClick(form.windowHandle(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
}

// Pastes List, then deletes all of it when deleteAll is set: an edit of the whole text.
void PasteList(TForm1& form, bool deleteAll) {
    QApplication::clipboard()->setText(List);
    Key(form, QKeySequence::Paste);
    if (deleteAll) {
        Key(form, QKeySequence::SelectAll);
        QTest::keyClick(form.windowHandle(), Qt::Key_Delete);
    }
}

// The whole text, copied, is `result`; Undo brings back `before`, and Redo `result` again.
void ExpectCopiedUndoneAndRedone(TForm1& form, const QString& before, const QString& result) {
    Key(form, QKeySequence::SelectAll);
    Key(form, QKeySequence::Copy);
    QCOMPARE(QApplication::clipboard()->text(), result);
    Key(form, QKeySequence::Undo);
    QCOMPARE(MemoText(form), before);
    Redo(form);
    QCOMPARE(MemoText(form), result);
}

// The text from the cursor to the end, with a line feed for each break that is not only shown.
QString TextAfterCursor(const TForm1& form) {
    const QTextCursor cursor = form.Memo1->textCursor();
    QString text;
    for (QTextBlock block = cursor.block(); block.isValid(); block = block.next()) {
        if (block != cursor.block() && !TMemo::ContinuesLine(block))
            text += u'\n';
        text += block.text().sliced(block == cursor.block() ? cursor.positionInBlock() : 0);
    }
    return text.replace(QChar::LineSeparator, u'\n');
}

// The text as the memo shows it: a line feed where a row begins a line, "|" where a row only
// continues the line of the row before.
QString ShownRows(const TForm1& form) {
    QString shown;
    const QTextBlock first = form.Memo1->document()->firstBlock();
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        if (block != first)
            shown += TMemo::ContinuesLine(block) ? u'|' : u'\n';
        shown += block.text();
    }
    return shown.replace(QChar::LineSeparator, u'\n');
}

// A drag from another program, as Qt delivers it to the memo.
void Drop(TForm1& form, const QString& text, QPoint point) {
    QMimeData mime;
    mime.setText(text);
    QWidget* const viewport = form.Memo1->viewport();
    QDragEnterEvent enter(point, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(point, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &move);
    QDropEvent drop(point, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &drop);
}

// Right-clicks the memo, as a person does, and clicks the item of its menu.
void ClickMenuItem(TForm1& form, const char* name) {
    const QPoint memo = form.Memo1->mapTo(&form, form.Memo1->rect().center());
    QTest::mouseClick(form.windowHandle(), Qt::RightButton, {}, memo);
    QMenu* const menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QAction* const item = menu->findChild<QAction*>(QLatin1String(name));
    QVERIFY(item && item->isEnabled());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    QTRY_VERIFY(!QApplication::activePopupWidget());
}

} // namespace

class TMemoTest : public FormTest {
    Q_OBJECT

private slots:
    void tabTypesNothingAndKeepsTheFocus() {
        TForm1 form;
        Show(form);
        QTest::keyClicks(form.Memo1, QStringLiteral("1.2"));
        QTest::keyClick(form.Memo1, Qt::Key_Tab);
        QTest::keyClick(form.Memo1, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(form.Memo1->toPlainText(), QStringLiteral("1.2"));
        QCOMPARE(QApplication::focusWidget(), form.Memo1);
    }

    // Longer than 4096 characters too: no line is cut.
    void lineWrappedOnScreenIsStillOneLine() {
        TForm1 form;
        Show(form);
        form.Memo1->insertPlainText(QString(5000, u' ') +
                                    QStringLiteral("192.168.0.1-192.168.0.254"));
        QVERIFY(form.Memo1->document()->firstBlock().layout()->lineCount() > 1);
        Press(form);
        QCOMPARE(RangeFile(), OneRecordFile);
    }

    void pastedLongLineIsOneRecord() {
        TForm1 form;
        Show(form);
        QApplication::clipboard()->setText(QString(5000, u' ') +
                                           QStringLiteral("192.168.0.1-192.168.0.254"));
        Key(form, QKeySequence::Paste);
        QVERIFY(form.Memo1->document()->blockCount() > 1);
        Press(form);
        QCOMPARE(RangeFile(), OneRecordFile);
    }

    // A long line pasted into the memo is shown in several paragraphs. Edits at the break
    // between the first two act on the line as typed; the memo and a copy of it hold the line
    // with the edit, and Undo takes the edit back.
    void longLineEditsActOnTheLine_data() {
        QTest::addColumn<bool>("afterBreak");
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("result");
        const qsizetype at = TMemo::DisplayLineLength;
        const QString before = LongLine.first(at);
        const QString after = LongLine.sliced(at);
        QTest::newRow("Backspace removes the character before")
            << true << QKeySequence(Qt::Key_Backspace) << QString() << before.chopped(1) + after;
        QTest::newRow("Delete removes the character after")
            << false << QKeySequence(Qt::Key_Delete) << QString() << before + after.sliced(1);
        QTest::newRow("Enter after the break breaks the line")
            << true << QKeySequence(Qt::Key_Return) << QString() << before + "\n" + after;
        QTest::newRow("Enter before the break breaks the line")
            << false << QKeySequence(Qt::Key_Return) << QString() << before + "\n" + after;
        QTest::newRow("Right moves past the character after")
            << false << QKeySequence(Qt::Key_Right, Qt::Key_X) << QString()
            << before + after.first(1) + "x" + after.sliced(1);
        QTest::newRow("Left moves before the character before")
            << true << QKeySequence(Qt::Key_Left, Qt::Key_X) << QString()
            << before.chopped(1) + "x" + before.last(1) + after;
        QTest::newRow("Shift+Left selects the character before")
            << true << QKeySequence(Qt::SHIFT | Qt::Key_Left, QKeyCombination(Qt::Key_X))
            << QString() << before.chopped(1) + "x" + after;
        QTest::newRow("Ctrl+Backspace removes the word before")
            << true << QKeySequence(Qt::CTRL | Qt::Key_Backspace) << QString()
            << before.chopped(2) + after;
        QTest::newRow("Ctrl+Delete removes the word after")
            << false << QKeySequence(Qt::CTRL | Qt::Key_Delete) << QString()
            << before + after.sliced(1);
        QTest::newRow("Ctrl+Left moves to the word's start")
            << true << QKeySequence(Qt::CTRL | Qt::Key_Left, QKeyCombination(Qt::Key_X))
            << QString() << before.chopped(2) + "x" + before.last(2) + after;
        QTest::newRow("a key types")
            << true << QKeySequence(Qt::Key_X) << QString() << before + "x" + after;
        QTest::newRow("a paste of lines breaks the line")
            << true << QKeySequence(QKeySequence::Paste) << QStringLiteral("a\nb\nc")
            << before + "a\nb\nc" + after;
    }

    void longLineEditsActOnTheLine() {
        QFETCH(bool, afterBreak);
        QFETCH(QKeySequence, keys);
        QFETCH(QString, pasted);
        QFETCH(QString, result);
        TForm1 form;
        Show(form);
        QApplication::clipboard()->setText(LongLine);
        Key(form, QKeySequence::Paste);
        QCOMPARE(MemoText(form), LongLine);
        QCOMPARE(form.Memo1->document()->blockCount(), 4);
        const QTextBlock second = form.Memo1->document()->firstBlock().next();
        QTextCursor cursor(second);
        if (!afterBreak)
            cursor.setPosition(second.position() - 1);
        form.Memo1->setTextCursor(cursor);
        QApplication::clipboard()->setText(pasted);
        Keys(form, keys);
        QCOMPARE(MemoText(form), result);
        ExpectCopiedUndoneAndRedone(form, LongLine, result);
    }

    // Keys at the shown break between a long line's first two pieces act as they would inside a
    // row: Enter and Shift+Enter break the line there once, in the text and on screen, and
    // Backspace or Delete right after takes both back; one Undo brings back the line as shown.
    void keysAtAShownBreakActAsOnOneLine_data() {
        QTest::addColumn<bool>("afterBreak");
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("shown");
        const qsizetype at = TMemo::DisplayLineLength;
        QStringList pieces;
        for (qsizetype from = 0; from < LongLine.size(); from += at)
            pieces.push_back(LongLine.sliced(from).first(std::min(at, LongLine.size() - from)));
        const QString rest = pieces.mid(1).join(u'|');
        const QString broken = pieces[0] + "\n" + pieces.mid(1).join(QString());
        const QString shownBroken = pieces[0] + "\n" + rest;
        const QString joined = pieces[0] + pieces[1] + "|" + pieces.mid(2).join(u'|');
        for (const bool afterBreak : {true, false}) {
            const char* const side = afterBreak ? "after the break" : "before the break";
            QTest::addRow("Enter %s", side)
                << afterBreak << QKeySequence(Qt::Key_Return) << broken << shownBroken;
            QTest::addRow("Shift+Enter %s", side)
                << afterBreak << QKeySequence(Qt::SHIFT | Qt::Key_Return) << broken << shownBroken;
            QTest::addRow("Enter and Backspace %s", side)
                << afterBreak << QKeySequence(Qt::Key_Return, Qt::Key_Backspace) << LongLine
                << joined;
            QTest::addRow("Shift+Enter and Backspace %s", side)
                << afterBreak
                << QKeySequence(Qt::SHIFT | Qt::Key_Return, QKeyCombination(Qt::Key_Backspace))
                << LongLine << joined;
            QTest::addRow("Enter, Left and Delete %s", side)
                << afterBreak << QKeySequence(Qt::Key_Return, Qt::Key_Left, Qt::Key_Delete)
                << LongLine << joined;
            QTest::addRow("Enter and a key %s", side)
                << afterBreak << QKeySequence(Qt::Key_Return, Qt::Key_X)
                << pieces[0] + "\nx" + pieces.mid(1).join(QString()) << pieces[0] + "\nx" + rest;
        }
        QTest::newRow("Backspace after the break")
            << true << QKeySequence(Qt::Key_Backspace)
            << LongLine.first(at - 1) + LongLine.sliced(at) << pieces[0].chopped(1) + "|" + rest;
        QTest::newRow("Delete before the break")
            << false << QKeySequence(Qt::Key_Delete) << LongLine.first(at) + LongLine.sliced(at + 1)
            << pieces[0] + "|" + rest.sliced(1);
        QTest::newRow("a key after the break")
            << true << QKeySequence(Qt::Key_X) << LongLine.first(at) + "x" + LongLine.sliced(at)
            << pieces[0] + "|x" + rest;
        QTest::newRow("a key before the break")
            << false << QKeySequence(Qt::Key_X) << LongLine.first(at) + "x" + LongLine.sliced(at)
            << pieces[0] + "x|" + rest;
    }

    void keysAtAShownBreakActAsOnOneLine() {
        QFETCH(bool, afterBreak);
        QFETCH(QKeySequence, keys);
        QFETCH(QString, result);
        QFETCH(QString, shown);
        TForm1 form;
        Show(form);
        QApplication::clipboard()->setText(LongLine);
        Key(form, QKeySequence::Paste);
        const QString shownBefore = ShownRows(form);
        const QTextBlock second = form.Memo1->document()->firstBlock().next();
        QTextCursor cursor(second);
        if (!afterBreak)
            cursor.setPosition(second.position() - 1);
        form.Memo1->setTextCursor(cursor);
        Keys(form, keys);
        QCOMPARE(MemoText(form), result);
        QCOMPARE(ShownRows(form), shown);
        // Every key but Left edits.
        for (int i = 0; i < keys.count(); ++i)
            if (keys[uint(i)].key() != Qt::Key_Left)
                Key(form, QKeySequence::Undo);
        QCOMPARE(MemoText(form), LongLine);
        QCOMPARE(ShownRows(form), shownBefore);
    }

    // Where an edit has left no character between two shown breaks, Enter there breaks the line
    // once, in place of both.
    void enterBetweenTwoShownBreaksBreaksTheLineOnce() {
        TForm1 form;
        Show(form);
        QApplication::clipboard()->setText(LongLine);
        Key(form, QKeySequence::Paste);
        QTextCursor cursor(form.Memo1->document()->firstBlock().next());
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        form.Memo1->setTextCursor(cursor);
        QTest::keyClick(form.windowHandle(), Qt::Key_Delete);
        QTest::keyClick(form.windowHandle(), Qt::Key_Return);
        const qsizetype at = TMemo::DisplayLineLength;
        QCOMPARE(MemoText(form), LongLine.first(at) + "\n" + LongLine.sliced(2 * at));
        QCOMPARE(ShownRows(form), LongLine.first(at) + "\n" + LongLine.sliced(2 * at).first(at) +
                                      "|" + LongLine.sliced(3 * at));
    }

    // The fault as it was found: Enter at the start of a long line's third piece, then Backspace,
    // and the press.
    void enterAndBackspaceAtAPieceStartLeaveTheLineWhole() {
        TForm1 form;
        Show(form);
        const QString line = QStringLiteral("10.0.0.1-10.0.0.") + QString(3000, u'0') + u'7';
        QApplication::clipboard()->setText(line);
        Key(form, QKeySequence::Paste);
        QCOMPARE(MemoText(form), line);
        Key(form, QKeySequence::MoveToEndOfDocument);
        QCOMPARE(MemoText(form), line);
        for (int i = 0; i < 969; ++i) {
            QTest::keyClick(form.windowHandle(), Qt::Key_Left);
            QCOMPARE(MemoText(form), line);
        }
        const qsizetype at = 2 * TMemo::DisplayLineLength;
        QCOMPARE(form.Memo1->textCursor().position(), int(at) + 2);
        QTest::keyClick(form.windowHandle(), Qt::Key_Return);
        QCOMPARE(MemoText(form), line.first(at) + "\n" + line.sliced(at));
        QCOMPARE(ShownRows(form), line.first(at / 2) + "|" + line.sliced(at / 2).first(at / 2) +
                                      "\n" + line.sliced(at));
        QTest::keyClick(form.windowHandle(), Qt::Key_Backspace);
        QCOMPARE(MemoText(form), line);
        QCOMPARE(ShownRows(form), line.first(at / 2) + "|" + line.sliced(at / 2));
        MessageBoxCloser closer;
        Press(form);
        QVERIFY(closer.ShownBoxes().isEmpty());
        QCOMPARE(RangeFile(), QByteArray::fromHex("110301000000"
                                                  "000000000100000A0700000A0D0A"));
    }

    // A long line pasted is shown in paragraphs of DisplayLineLength characters, each beginning
    // with a whole character, and the press still sends the line as pasted.
    void longLineIsShownInWholeCharacters_data() {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<int>("paragraphs");
        const int length = TMemo::DisplayLineLength;
        const QString face = QString::fromUtf8("\U0001F600");
        const QString acute = QString::fromUtf8("\u0301");
        QTest::newRow("exactly as long") << QString(length, u'x') << 1;
        QTest::newRow("a character longer") << QString(length + 1, u'x') << 2;
        QTest::newRow("twice as long") << QString(2 * length, u'x') << 2;
        QTest::newRow("surrogate pair at the length")
            << QString(length - 1, u'x') + face + QString(length, u'y') << 2;
        QTest::newRow("combining marks at the length")
            << QString(length, u'e') + acute.repeated(3) + QString(length, u'y') << 2;
        QTest::newRow("endless combining marks")
            << QString(length, u'e') + acute.repeated(2 * length) << 3;
        QTest::newRow("CR LF and line separators between long lines")
            << QString(length + 1, u'x') + "\r\n" + QString(length + 1, u'y') +
                   QChar(QChar::LineSeparator) + QString(length + 1, u'z')
            << 4;
    }

    void longLineIsShownInWholeCharacters() {
        QFETCH(QString, pasted);
        QFETCH(int, paragraphs);
        TForm1 form;
        Show(form);
        QApplication::clipboard()->setText(pasted);
        Key(form, QKeySequence::Paste);
        QCOMPARE(form.Memo1->document()->blockCount(), paragraphs);
        for (QTextBlock block = form.Memo1->document()->firstBlock().next(); block.isValid();
             block = block.next()) {
            const QChar first = block.text().front();
            QVERIFY(!first.isLowSurrogate());
            QVERIFY(!first.isMark() || block.previous().length() > TMemo::DisplayLineLength + 1);
        }
        QCOMPARE(MemoText(form), QString(pasted)
                                     .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                     .replace(QChar::LineSeparator, u'\n'));
    }

    // Where an edit leaves no character between two breaks that are only shown, keys act on the
    // characters beyond both.
    void editsStepOverAnEmptiedParagraph_data() {
        QTest::addColumn<bool>("afterBreaks");
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("result");
        const qsizetype at = TMemo::DisplayLineLength;
        const QString before = LongLine.first(at);
        const QString after = LongLine.sliced(2 * at);
        QTest::newRow("Backspace")
            << true << QKeySequence(Qt::Key_Backspace) << before.chopped(1) + after;
        QTest::newRow("Delete") << false << QKeySequence(Qt::Key_Delete)
                                << before + after.sliced(1);
        QTest::newRow("Left") << true << QKeySequence(Qt::Key_Left, Qt::Key_X)
                              << before.chopped(1) + "x" + before.last(1) + after;
        QTest::newRow("Right") << false << QKeySequence(Qt::Key_Right, Qt::Key_X)
                               << before + after.first(1) + "x" + after.sliced(1);
    }

    void editsStepOverAnEmptiedParagraph() {
        QFETCH(bool, afterBreaks);
        QFETCH(QKeySequence, keys);
        QFETCH(QString, result);
        TForm1 form;
        Show(form);
        QApplication::clipboard()->setText(LongLine);
        Key(form, QKeySequence::Paste);
        const QTextBlock second = form.Memo1->document()->firstBlock().next();
        QTextCursor cursor(second);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        form.Memo1->setTextCursor(cursor);
        Keys(form, QKeySequence(Qt::Key_Delete));
        QTextCursor at(form.Memo1->document()->firstBlock());
        at.movePosition(afterBreaks ? QTextCursor::NextBlock : QTextCursor::EndOfBlock);
        at.movePosition(afterBreaks ? QTextCursor::NextBlock : QTextCursor::EndOfBlock);
        form.Memo1->setTextCursor(at);
        Keys(form, keys);
        QCOMPARE(MemoText(form), result);
    }

    // A selection from where a line starts into the second piece of a long line, removed or
    // typed over: what is left of the long line starts a line of its own, and keys at its start
    // act on the text before it. Qt gives the paragraph that holds what is left the format of the
    // one where the selection ended, which marked it as continuing the line before it: the two
    // lines were joined, or at the start of the text the keys looked for a paragraph before the
    // first for ever.
    void removingASelectionFromALineStartKeepsTheLines_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QByteArray>("menuItem");
        QTest::addColumn<QString>("typed");
        const QString lines = RangeList(TMemo::LinesPerParagraph, QStringLiteral("\n"));
        for (const QString& before : {QString(), lines}) {
            const char* const where = before.isEmpty() ? "at the start" : "after lines";
            QTest::addRow("Delete %s", where)
                << before << QKeySequence(Qt::Key_Delete) << QByteArray() << QString();
            QTest::addRow("Backspace %s", where)
                << before << QKeySequence(Qt::Key_Backspace) << QByteArray() << QString();
            QTest::addRow("a key %s", where)
                << before << QKeySequence(Qt::Key_X) << QByteArray() << QStringLiteral("x");
            QTest::addRow("Ctrl+X %s", where)
                << before << QKeySequence(QKeySequence::Cut) << QByteArray() << QString();
            QTest::addRow("Ctrl+V %s", where) << before << QKeySequence(QKeySequence::Paste)
                                              << QByteArray() << QStringLiteral("y");
            QTest::addRow("menu Delete %s", where)
                << before << QKeySequence() << QByteArray("edit-delete") << QString();
            QTest::addRow("menu Cut %s", where)
                << before << QKeySequence() << QByteArray("edit-cut") << QString();
        }
    }

    void removingASelectionFromALineStartKeepsTheLines() {
        QFETCH(QString, before);
        QFETCH(QKeySequence, keys);
        QFETCH(QByteArray, menuItem);
        QFETCH(QString, typed);
        TForm1 form;
        Show(form);
        QApplication::clipboard()->setText(before + LongLine);
        Key(form, QKeySequence::Paste);
        const QTextBlock start = form.Memo1->document()->findBlock(int(before.size()));
        QCOMPARE(start.position(), int(before.size()));
        QTextCursor cursor(start);
        const int into = TMemo::DisplayLineLength + 5;
        cursor.setPosition(start.next().position() + 5, QTextCursor::KeepAnchor);
        form.Memo1->setTextCursor(cursor);
        QApplication::clipboard()->setText(typed);
        if (menuItem.isEmpty())
            Keys(form, keys);
        else
            ClickMenuItem(form, menuItem.constData());
        const QString rest = typed + LongLine.sliced(into);
        QCOMPARE(MemoText(form), before + rest);
        QVERIFY(!TMemo::ContinuesLine(form.Memo1->document()->findBlock(int(before.size()))));
        QTest::keyClick(form.windowHandle(), Qt::Key_Home);
        QTest::keyClick(form.windowHandle(), Qt::Key_Backspace);
        QTest::keyClick(form.windowHandle(), Qt::Key_Return);
        QCOMPARE(MemoText(form), before.isEmpty() ? "\n" + rest : before + rest);
    }

    // An input method may commit text with line breaks where a long line is shown broken.
    void inputMethodLineBreakBreaksTheLine() {
        TForm1 form;
        Show(form);
        QApplication::clipboard()->setText(LongLine);
        Key(form, QKeySequence::Paste);
        form.Memo1->setTextCursor(QTextCursor(form.Memo1->document()->firstBlock().next()));
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("a\nb"));
        QApplication::sendEvent(form.Memo1, &commit);
        const qsizetype at = TMemo::DisplayLineLength;
        QCOMPARE(MemoText(form), LongLine.first(at) + "a\nb" + LongLine.sliced(at));
    }

    void shiftEnterBreaksTheLine() {
        TForm1 form;
        Show(form);
        QTest::keyClicks(form.Memo1, QStringLiteral("192.168.0.1-192.168.0.254"));
        QTest::keyClick(form.Memo1, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(form.Memo1, QStringLiteral("192.168.0.1-192.168.0.254"));
        Press(form);
        QCOMPARE(RangeFile().size(), 6 + 2 * 14);
    }

    void pasteKeepsTheLinesAndUndoes_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QKeySequence>("select");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("afterCursor");
        const QKeySequence all(QKeySequence::SelectAll);
        const QKeySequence firstLine(Qt::CTRL | Qt::Key_Home, Qt::SHIFT | Qt::Key_Down);
        QTest::newRow("into the empty memo") << QString() << QKeySequence() << List << List << "";
        QTest::newRow("over everything") << Typed << all << List << List << "";
        QTest::newRow("CR LF breaks")
            << QString() << QKeySequence() << RangeList(70, QStringLiteral("\r\n"))
            << RangeList(70, "\n") << "";
        QTest::newRow("CR alone breaks")
            << Typed << all << RangeList(70, QStringLiteral("\r")) << RangeList(70, "\n") << "";
        QTest::newRow("at the end of the text, through Qt's own editing")
            << Typed << QKeySequence() << List << Typed + List << "";
        QTest::newRow("more lines than Qt's editing takes, at the end")
            << Typed << QKeySequence() << LargeList << Typed + LargeList << "";
        QTest::newRow("a long line into the empty memo")
            << QString() << QKeySequence() << LongRange + "\n"
            << LongRange + "\n"
            << "";
        QTest::newRow("a long line over the first line") << Typed << firstLine << LongRange + "\n"
                                                         << LongRange + "\n1.2.3.4-1.2.3.4\n"
                                                         << "1.2.3.4-1.2.3.4\n";
        QTest::newRow("lines over the first line, before a long line")
            << QStringLiteral("1\n") + LongRange + "\n"
            << firstLine << LargeList << LargeList + LongRange + "\n"
            << LongRange + "\n";
        QTest::newRow("more lines than Qt's editing takes, over the first line")
            << Typed << firstLine << LargeList << LargeList + "1.2.3.4-1.2.3.4\n"
            << "1.2.3.4-1.2.3.4\n";
    }

    // The lines come back as pasted from the memo, from a copy and in the file, and the cursor
    // stands after them; Undo brings back what was there before, Redo the paste.
    void pasteKeepsTheLinesAndUndoes() {
        QFETCH(QString, typed);
        QFETCH(QKeySequence, select);
        QFETCH(QString, pasted);
        QFETCH(QString, result);
        QFETCH(QString, afterCursor);
        TForm1 form;
        Show(form);
        Type(form.Memo1, typed);
        Keys(form, select);
        QApplication::clipboard()->setText(pasted);
        Key(form, QKeySequence::Paste);
        QCOMPARE(MemoText(form), result);
        QCOMPARE(TextAfterCursor(form), afterCursor);
        Press(form);
        QCOMPARE(RangeFile().size(), 6 + 14 * result.count(u'\n'));

        ExpectCopiedUndoneAndRedone(form, typed, result);
    }

    void droppedListUndoes_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("dropped");
        QTest::newRow("into the empty memo") << QString() << List;
        QTest::newRow("more lines than Qt's editing takes, at the end") << Typed << LargeList;
    }

    void droppedListUndoes() {
        QFETCH(QString, typed);
        QFETCH(QString, dropped);
        TForm1 form;
        Show(form);
        Type(form.Memo1, typed);
        const QWidget* const viewport = form.Memo1->viewport();
        Drop(form, dropped, {viewport->width() / 2, viewport->height() - 3});
        QCOMPARE(MemoText(form), typed + dropped);
        Key(form, QKeySequence::Undo);
        QCOMPARE(MemoText(form), typed);
        Redo(form);
        QCOMPARE(MemoText(form), typed + dropped);
    }

    void removingEverythingUndoes_data() {
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<QByteArray>("menuItem");
        QTest::addColumn<bool>("cut");
        QTest::newRow("Delete") << QKeySequence(Qt::Key_Delete) << QByteArray() << false;
        QTest::newRow("Backspace") << QKeySequence(Qt::Key_Backspace) << QByteArray() << false;
        QTest::newRow("Ctrl+X") << QKeySequence(QKeySequence::Cut) << QByteArray() << true;
        QTest::newRow("menu Delete") << QKeySequence() << QByteArray("edit-delete") << false;
        QTest::newRow("menu Cut") << QKeySequence() << QByteArray("edit-cut") << true;
    }

    void removingEverythingUndoes() {
        QFETCH(QKeySequence, key);
        QFETCH(QByteArray, menuItem);
        QFETCH(bool, cut);
        TForm1 form;
        Show(form);
        QApplication::clipboard()->setText(List);
        Key(form, QKeySequence::Paste);
        QApplication::clipboard()->clear();
        Key(form, QKeySequence::SelectAll);
        if (menuItem.isEmpty())
            QTest::keyClick(form.windowHandle(), key[0].key(), key[0].keyboardModifiers());
        else
            ClickMenuItem(form, menuItem.constData());
        QVERIFY(form.Memo1->document()->isEmpty());
        QCOMPARE(QApplication::clipboard()->text(), cut ? List : QString());
        ClickMenuItem(form, "edit-undo");
        QCOMPARE(MemoText(form), List);
        ClickMenuItem(form, "edit-redo");
        QVERIFY(form.Memo1->document()->isEmpty());
    }

    void editAfterAWholeTextEditUndoesBackThroughIt_data() {
        QTest::addColumn<bool>("deleteAll");
        QTest::addColumn<QString>("edited");
        QTest::addColumn<QString>("before");
        QTest::newRow("paste into the empty memo") << false << List << QString();
        QTest::newRow("select all and Delete") << true << QString() << List;
    }

    // Undo takes back the key first, then the edit of the whole text; Redo brings that edit
    // back until another key comes.
    void editAfterAWholeTextEditUndoesBackThroughIt() {
        QFETCH(bool, deleteAll);
        QFETCH(QString, edited);
        QFETCH(QString, before);
        TForm1 form;
        Show(form);
        PasteList(form, deleteAll);
        Key(form, QKeySequence::MoveToEndOfDocument);
        QTest::keyClick(form.windowHandle(), Qt::Key_1);
        QCOMPARE(MemoText(form), edited + u'1');
        Key(form, QKeySequence::Undo);
        QCOMPARE(MemoText(form), edited);
        Key(form, QKeySequence::Undo);
        QCOMPARE(MemoText(form), before);
        Redo(form);
        QCOMPARE(MemoText(form), edited);
        Key(form, QKeySequence::Undo);
        QTest::keyClick(form.windowHandle(), Qt::Key_2);
        Redo(form);
        QCOMPARE(MemoText(form), before + u'2');
    }

    // Both keys that redo on either system redo both kinds of edit: Qt's own history and an edit
    // of the whole text.
    void redoKeysRedo_data() {
        QTest::addColumn<QKeySequence>("redo");
        QTest::addColumn<bool>("deleteAll");
        for (const auto& [name, keys] :
             {std::pair{"Ctrl+Y", QKeySequence(Qt::CTRL | Qt::Key_Y)},
              std::pair{"Ctrl+Shift+Z", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}}) {
            QTest::addRow("%s after a key", name) << keys << false;
            QTest::addRow("%s after Delete of everything", name) << keys << true;
        }
    }

    void redoKeysRedo() {
        QFETCH(QKeySequence, redo);
        QFETCH(bool, deleteAll);
        TForm1 form;
        Show(form);
        PasteList(form, deleteAll);
        if (!deleteAll)
            QTest::keyClick(form.windowHandle(), Qt::Key_1);
        const QString edited = MemoText(form);
        Key(form, QKeySequence::Undo);
        QCOMPARE(MemoText(form), List);
        Keys(form, redo);
        QCOMPARE(MemoText(form), edited);
    }

    void tripleClickAndDragSelectWholeLines_data() {
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("dragTo");
        constexpr int last = TMemo::LinesPerParagraph - 1;
        QTest::newRow("first") << 0 << 0;
        QTest::newRow("second") << 1 << 1;
        QTest::newRow("last of a paragraph") << last << last;
        QTest::newRow("first of the next paragraph") << last + 1 << last + 1;
        QTest::newRow("second, dragged one line down") << 1 << 2;
        QTest::newRow("third, dragged one line up") << 2 << 1;
        QTest::newRow("dragged into the next paragraph") << last << last + 1;
    }

    // The view stays where it was: Qt's selection of a paragraph scrolls to its end.
    void tripleClickAndDragSelectWholeLines() {
        QFETCH(int, line);
        QFETCH(int, dragTo);
        TForm1 form;
        Show(form);
        QApplication::clipboard()->setText(List);
        Key(form, QKeySequence::Paste);
        const QStringList lines = List.split(u'\n');
        const auto cursorOn = [&](int index) {
            QTextCursor cursor(form.Memo1->document());
            cursor.setPosition(int(lines.mid(0, index).join(u'\n').size()) + (index > 0 ? 3 : 2));
            return cursor;
        };
        form.Memo1->setTextCursor(cursorOn(line));
        form.Memo1->centerCursor();
        QApplication::processEvents();
        const QPoint point = form.Memo1->cursorRect().center();
        const QPoint dragPoint = form.Memo1->cursorRect(cursorOn(dragTo)).center();
        const int topLeft = form.Memo1->cursorForPosition({0, 0}).position();
        QWidget* const viewport = form.Memo1->viewport();
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, point);
        QTest::mousePress(viewport, Qt::LeftButton, {}, point);
        QTest::mouseMove(viewport, dragPoint);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, dragPoint);
        Key(form, QKeySequence::Copy);
        const int first = std::min(line, dragTo);
        QCOMPARE(QApplication::clipboard()->text(),
                 lines.mid(first, std::abs(dragTo - line) + 1).join(u'\n') + u'\n');
        QCOMPARE(form.Memo1->cursorForPosition({0, 0}).position(), topLeft);
    }

    // A triple click on any paragraph of a long line selects the whole line.
    void tripleClickSelectsAWholeLongLine_data() {
        QTest::addColumn<int>("paragraph");
        QTest::newRow("first") << 0;
        QTest::newRow("second") << 1;
        QTest::newRow("last") << 3;
    }

    void tripleClickSelectsAWholeLongLine() {
        QFETCH(int, paragraph);
        TForm1 form;
        Show(form);
        QApplication::clipboard()->setText("a\n" + LongLine + "\nb");
        Key(form, QKeySequence::Paste);
        QTextCursor cursor(form.Memo1->document()->findBlockByNumber(paragraph));
        cursor.movePosition(QTextCursor::EndOfBlock);
        cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::MoveAnchor, 3);
        form.Memo1->setTextCursor(cursor);
        form.Memo1->centerCursor();
        QApplication::processEvents();
        const QPoint point = form.Memo1->cursorRect().center();
        QWidget* const viewport = form.Memo1->viewport();
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, point);
        QTest::mouseClick(viewport, Qt::LeftButton, {}, point);
        Key(form, QKeySequence::Copy);
        QCOMPARE(QApplication::clipboard()->text(), LongLine + u'\n');
    }
};

std::unique_ptr<QObject> NewTMemoTest() {
    return std::make_unique<TMemoTest>();
}

#include "TMemoTest.moc"
