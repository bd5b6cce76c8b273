// The viewer asks the reader before a book reads a folder beyond its own, names the folder, and
// keeps the answer for the book; a page of a book whose wider root was not allowed reads
// nothing of the neighbouring book, and a stylesheet named in the settings folder shows nothing
// of that folder.
#include <QMessageBox>
#include <QPushButton>

#include "mainwindow_test_util.h"

namespace {

const QByteArray SheetHead = R"(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">)";
const QByteArray ServiceA = SheetHead + R"(<xsl:template match="/"><menu><listitem id="a">A</listitem></menu>)"
                                        R"(</xsl:template></xsl:stylesheet>)";

QByteArray Win(QString path) { return path.replace('/', '\\').toUtf8(); }

class FolderAccessWindowTest : public MainWindowTest {
protected:
    // The question shown for the book open, once it is up.
    QMessageBox* Question() {
        QMessageBox* box = nullptr;
        WaitFor([&] {
            box = frm->findChild<QMessageBox*>(QStringLiteral("FolderAccessQuestion"));
            return box && box->isVisible();
        });
        return box && box->isVisible() ? box : nullptr;
    }
    void Answer(QMessageBox& box, const char* button) {
        for (QAbstractButton* b : box.buttons())
            if (b->text() == QString::fromUtf8(button)) b->click();
    }
};

// A book two folders down whose root is "..\..\": the reader is asked for that folder, says no,
// and the page (written with the book's readable root as its folder) gets its own file and not
// the neighbour's.
TEST_F(FolderAccessWindowTest, ANeighbourIsNotReadWhenTheReaderRefusesTheWiderRoot) {
    const QString downloads = Temp.path() + "/downloads";
    WriteTextFile(downloads + "/other/data/secret.txt", "NEIGHBOUR-SECRET");
    WriteTextFile(downloads + "/evil/own.txt", "OWN-TEXT");
    WriteTextFile(downloads + "/evil/data/intro.tmr", "[BasicParams]\r\nRootPath=..\\..\\\r\nDataPath=evil\\data\\\r\n"
                                                      "ShemesPath=evil\\shemes\\\r\nServiceXSLTFile=evil\\service.xslt\r\n");
    WriteTextFile(downloads + "/evil/data/book.xml", "<book/>");
    WriteTextFile(downloads + "/evil/service.xslt", ServiceA);
    WriteTextFile(downloads + "/evil/shemes/book.xsltt", SheetHead + R"(<xsl:output method="html" encoding="UTF-8"/>
<xsl:template match="/"><html><body><p id="results">PAGE</p><script>
const read = (what, path) => new Promise(done => {
  const r = new XMLHttpRequest(); r.open('GET', location.protocol + '//' + location.host + path);
  r.onload = () => done(what + ':' + (r.status === 200 ? r.responseText : 'refused'));
  r.onerror = () => done(what + ':refused'); r.send(); });
Promise.all([read('own', ')" + downloads.toUtf8() + R"x(/evil/own.txt'),
             read('neighbour', ')x" + downloads.toUtf8() + R"x(/other/data/secret.txt')])
  .then(r => { document.getElementById('results').textContent = 'DONE ' + r.join(' '); });
</script></body></html></xsl:template></xsl:stylesheet>)x");

    Show();
    frm->OpenBook((downloads + "/evil/data/intro.tmr").toStdString());
    QMessageBox* box = Question();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->text().contains(QStringLiteral("Книга просит доступ к папке «%1»").arg(downloads))) << box->text().toStdString();
    Answer(*box, "Не разрешать");
    ASSERT_TRUE(PageShows(QStringLiteral("DONE"))) << Page().toStdString() << Log().toStdString();
    EXPECT_TRUE(Page().contains(QStringLiteral("own:OWN-TEXT"))) << Page().toStdString();
    EXPECT_TRUE(Page().contains(QStringLiteral("neighbour:refused"))) << Page().toStdString();
}

// A descriptor naming a page template that is not there in the settings folder: no question, and
// neither the contents nor the page show anything of that folder.
TEST_F(FolderAccessWindowTest, AStylesheetNamedInTheSettingsFolderShowsNothingOfIt) {
    const QString config = Temp.path() + "/config/tomeria";
    WriteTextFile(config + "/secret.xml", "<s>SETTINGS-SECRET</s>");
    const QString book = Temp.path() + "/book";
    WriteTextFile(book + "/intro.ini", "[BasicParams]\r\nRootPath=.\\\r\nServiceXSLTFile=service.xslt\r\nBookXSLTTFName=" +
                                           Win(config + "/none.xsltt") + "\r\n");
    WriteTextFile(book + "/data/book.xml", "<book/>");
    WriteTextFile(book + "/service.xslt", SheetHead + R"(<xsl:template match="/"><menu><listitem id="a">)"
                                                      R"(<xsl:value-of select="document(')" +
                                              config.toUtf8() + R"x(/secret.xml')"/></listitem></menu>)x"
                                                                R"(</xsl:template></xsl:stylesheet>)");
    ShowAndOpen((book + "/intro.ini").toStdString());
    EXPECT_FALSE(frm->findChild<QMessageBox*>(QStringLiteral("FolderAccessQuestion")));
    ASSERT_TRUE(PageShows(QStringLiteral("Оглавление не построено"))) << Page().toStdString();
    EXPECT_FALSE(Page().contains(QStringLiteral("SETTINGS-SECRET")));
    for (int i = 0; i < frm->tv_TOC->topLevelItemCount(); ++i)
        EXPECT_FALSE(frm->tv_TOC->topLevelItem(i)->text(0).contains(QStringLiteral("SETTINGS-SECRET")));
}

// A shared template folder: allowed once, the book opens again without a question, even after
// the program started anew.
TEST_F(FolderAccessWindowTest, ASharedTemplateFolderIsAllowedOnce) {
    Settings.UseSettings = 1;  // the answers are kept in the state folder
    const QString shared = Temp.path() + "/shared templates";
    WriteTextFile(shared + "/modules/common.xsl",
                  SheetHead + R"(<xsl:template name="common">COMMON-MODULE</xsl:template></xsl:stylesheet>)");
    WriteTextFile(shared + "/book.xsltt", SheetHead + R"(<xsl:include href=")" +
                                              QUrl::fromLocalFile(shared + "/modules/common.xsl").toEncoded() +
                                              R"("/><xsl:output method="html" encoding="UTF-8"/><xsl:template match="/">)"
                                              R"(<html><body><p>[<xsl:call-template name="common"/>]</p></body></html>)"
                                              R"(</xsl:template></xsl:stylesheet>)");
    const QString book = Temp.path() + "/book";
    WriteTextFile(book + "/intro.ini", "[BasicParams]\r\nRootPath=.\\\r\nServiceXSLTFile=service.xslt\r\nBookXSLTTFName=" +
                                           Win(shared + "/book.xsltt") + "\r\n");
    WriteTextFile(book + "/data/book.xml", "<book/>");
    WriteTextFile(book + "/service.xslt", ServiceA);

    Show();
    frm->OpenBook((book + "/intro.ini").toStdString());
    QMessageBox* box = Question();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->text().contains(shared)) << box->text().toStdString();
    Answer(*box, "Разрешить");
    ASSERT_TRUE(PageShows(QStringLiteral("[COMMON-MODULE]"))) << Page().toStdString();

    frm.reset();  // as after the program's end and a new start
    frm = std::make_unique<Tfrm_Main>(Settings, DefaultSettings, BookInfo);
    frm->Session().SetWatchesFiles(false);
    ShowAndOpen((book + "/intro.ini").toStdString());
    EXPECT_FALSE(frm->findChild<QMessageBox*>(QStringLiteral("FolderAccessQuestion")));
    EXPECT_TRUE(PageShows(QStringLiteral("[COMMON-MODULE]"))) << Page().toStdString();
}

}  // namespace
