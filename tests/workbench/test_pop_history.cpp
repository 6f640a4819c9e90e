// The pop history on the console window: real pops through the pipeline recorded with their
// stages and results, the history's window, replaying a pop into a test run, and the export.
#include "WorkbenchFixture.h"
#include "console/QVPopHistoryView.h"
#include "intake/QVContactRecord.h"
#include "platform/automation/Apartment.h"
#include "platform/automation/ComServer.h"
#include "pop/QVScreenPopLib_TLB.h"
#include "pop/UnitQVScreenPop.h"
#include "pop/UnitScriptParams.h"
#include "pop/UnitSessionParams.h"
#include "workbench/QVTestRun.h"

#include <QAction>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTableWidget>

namespace {

using Rows = std::vector<TKeyValuePair>;

// The console with the automation classes registered, so that pops through the pipeline reach
// a real pop object and rule.
class PopHistoryTest : public WorkbenchTest {
protected:
    void SetUp() override {
        Gui.emplace();
        CreateScriptParamsFactory();
        CreateSessionParamsFactory();
        CreateQVScreenPopFactory();
        ComServer().RegisterClassObjects(Gui->Apartment());
        WorkbenchTest::SetUp();
    }
    void TearDown() override {
        WorkbenchTest::TearDown();
        ComServer().Finalize();
        Gui.reset();
    }

    // Sends one pop of Items (its key added) through the pipeline and waits until the history
    // holds Count records whose rules have ended.
    void Pop(const std::vector<std::string>& Items, size_t Count) {
        Form().ProcessPopString(
            BuildPopStrings(BuildContactRecord(TNameValueList(Items)), 1).at(0));
        auto ended = [&] {
            const std::vector<TPopRecord> records = FPipeline.History().Records();
            return records.size() == Count && records.back().Result.has_value();
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!ended() && std::chrono::steady_clock::now() < deadline) {
            Gui->Apartment().WaitServingCalls(ended, 20);
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(ended());
        QCoreApplication::processEvents();
    }

    std::optional<TGuiApartment> Gui;
};

// A pop object that records the pairs it is given.
class TPairsPop : public TAutoObject<IQVScreenPop> {
public:
    TPairsPop()
        : TAutoObject(TQVScreenPopClassInfo) {}
    int32_t InitNewPop(QString&) override { return 0; }
    int32_t InitializePop(const QString&, QString&) override { return 0; }
    int32_t AddKeyValue(const QString& Key, const QString& Value, QString&) override {
        Pairs.emplace_back(Key, Value);
        return 0;
    }
    int32_t Pop(const QString&, QString&) override { return 0; }
    Rows Pairs;
};

const std::vector<std::string> kContact{"contactId=4711", "createTime=2026-12-12 10:00:00",
                                        "popEvent=ringing", "queue=sales", "QUEUE=other"};

// Each pop is recorded with its time, contactId, popEvent, pairs, result and the stages in order;
// a rule that fails records its error number and text.
TEST_F(PopHistoryTest, PopsAreRecordedWithStagesAndResults) {
    const QString rule = WriteFile("rule.js", "function ScreenPop() {\r\n"
                                              "  if (Params.ParamByName('popEvent') == 'fail')\r\n"
                                              "    throw new Error('no');\r\n"
                                              "}\r\n");
    Form().QVRegistry()->SetScreenPopConfigFile(rule.toStdString());
    const auto before = std::chrono::system_clock::now();
    Pop(kContact, 1);
    std::vector<std::string> failing = kContact;
    failing[2] = "popEvent=fail";
    failing[0] = "contactId=4712";
    Pop(failing, 2);

    const std::vector<TPopRecord> records = FPipeline.History().Records();
    ASSERT_EQ(records.size(), 2u);
    const TPopRecord& ok = records[0];
    EXPECT_EQ(ok.ContactId, "4711");
    EXPECT_EQ(ok.PopEvent, "ringing");
    EXPECT_GE(ok.Received, before);
    EXPECT_EQ(ok.Result, 0);
    // The pairs as the rule got them: a repeated name carries its first value.
    ASSERT_EQ(ok.Pairs.size(), 6u);
    EXPECT_EQ(ok.Pairs[4], (std::pair<std::string, std::string>{"QUEUE", "sales"}));
    EXPECT_EQ(ok.Pairs[5].first, "screenPopHash");
    EXPECT_EQ(ok.PopKey, QVContactRecord::CreatePopKey("2026-12-12 10:00:00", "4711"));
    for (const TPopRecord& record : records) {
        ASSERT_TRUE(record.CheckedUs && record.QueuedUs && record.RuleStartedUs &&
                    record.RuleEndedUs);
        EXPECT_GE(*record.CheckedUs, 0);
        EXPECT_LE(*record.CheckedUs, *record.QueuedUs);
        EXPECT_LE(*record.QueuedUs, *record.RuleStartedUs);
        EXPECT_LE(*record.RuleStartedUs, *record.RuleEndedUs);
    }
    EXPECT_EQ(records[1].Result, 18005);
    EXPECT_EQ(records[1].ResultText, "Pop (fail) failed: Error 'no'");

    // The window lists them newest first.
    Form().ActionViewPopHistory->trigger();
    TPopHistoryView* view = Form().findChild<TPopHistoryView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    ASSERT_EQ(view->Pops->rowCount(), 2);
    EXPECT_EQ(view->Pops->item(0, 1)->text(), "4712");
    EXPECT_EQ(view->Pops->item(0, 3)->text(), "18005 Pop (fail) failed: Error 'no'");
    EXPECT_EQ(view->Pops->item(1, 3)->text(), "OK");
    EXPECT_FALSE(view->ReplayButton->isEnabled());

    // A further pop reaches the open window.
    failing[0] = "contactId=4713";
    failing[2] = "popEvent=ringing";
    Pop(failing, 3);
    EXPECT_EQ(view->Pops->rowCount(), 3);
    EXPECT_EQ(view->Pops->item(0, 1)->text(), "4713");
    view->Choose(1);
    SaveScreenshot(*view, "history_en.png");
    view->close();
}

// The history keeps the number of pops the setting PopHistorySize names.
TEST_F(PopHistoryTest, KeepsTheLastPopsOfItsSetting) {
    const QString rule = WriteFile("rule.vbs", "Function ScreenPop()\r\nEnd Function\r\n");
    Form().QVRegistry()->SetScreenPopConfigFile(rule.toStdString());
    Form().QVRegistry()->SetPopHistorySize(2);
    for (int i = 1; i <= 3; ++i) {
        std::vector<std::string> items = kContact;
        items[0] = "contactId=" + std::to_string(i);
        Pop(items, size_t(std::min(i, 2)));
    }
    const std::vector<TPopRecord> records = FPipeline.History().Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].ContactId, "2");
    EXPECT_EQ(records[1].ContactId, "3");
}

// Choosing a pop fills the key/value editor with its pairs, and a test run then passes exactly
// those pairs; a test run is not recorded as a pop.
TEST_F(PopHistoryTest, ReplayFillsTheEditorAndATestRunPassesExactlyItsPairs) {
    const QString rule = WriteFile("rule.js", "function ScreenPop() {}\r\n");
    Form().QVRegistry()->SetScreenPopConfigFile(rule.toStdString());
    Pop(kContact, 1);
    const TPopRecord record = FPipeline.History().Records().at(0);
    Form().KeyValueEditor().Clear();

    Form().ActionViewPopHistory->trigger();
    TPopHistoryView* view = Form().findChild<TPopHistoryView*>();
    ASSERT_NE(view, nullptr);
    view->Choose(0);
    EXPECT_EQ(view->Pairs->rowCount(), 6);
    view->ReplayButton->click();
    EXPECT_TRUE(Form().ActionViewValueEditor->isChecked());
    Rows expected;
    for (const auto& [name, value] : record.Pairs) {
        expected.emplace_back(QString::fromStdString(name), QString::fromStdString(value));
    }
    EXPECT_EQ(Form().KeyValueEditor().Rows(), expected);

    TComPtr<TPairsPop> pop(new TPairsPop);
    TQVScreenPopClient client{TComPtr<IDispatch>(pop.get())};
    RunTestPop(client, rule, Form().KeyValueEditor());
    EXPECT_EQ(pop->Pairs, expected);

    // A test run of the rule in the editor, with those pairs (its key among them), leaves the
    // history as it was.
    View(rule);
    Form().ActionRunScript1->trigger();
    const std::vector<TPopRecord> after = FPipeline.History().Records();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].RuleEndedUs, record.RuleEndedUs);
    view->close();
}

// Nothing is written unless the user exports: CSV or JSON by the chosen file's extension.
TEST_F(PopHistoryTest, ExportWritesCsvOrJson) {
    const QString rule = WriteFile("rule.js", "function ScreenPop() {}\r\n");
    Form().QVRegistry()->SetScreenPopConfigFile(rule.toStdString());
    std::vector<std::string> items = kContact;
    items[3] = "queue=a,\"b\"";
    Pop(items, 1);
    Form().ActionViewPopHistory->trigger();
    TPopHistoryView* view = Form().findChild<TPopHistoryView*>();
    ASSERT_NE(view, nullptr);

    Dialogs().SaveFiles = {Path("h.csv"), Path("h.json"), std::nullopt};
    view->ExportButton->click();
    view->ExportButton->click();
    view->ExportButton->click();
    ASSERT_EQ(Dialogs().SaveOptions.size(), 3u);
    EXPECT_EQ(Dialogs().SaveOptions[0].Filter, "CSV|*.csv|JSON|*.json");

    const QStringList csv = QString::fromUtf8(ReadFile(Path("h.csv"))).split("\r\n");
    ASSERT_GE(csv.size(), 2);
    EXPECT_EQ(csv[0], "time,contactId,popEvent,result,resultText,checkedMs,queuedMs,"
                      "ruleStartedMs,ruleEndedMs,pairs");
    EXPECT_TRUE(csv[1].contains(",4711,ringing,0,,")) << csv[1].toStdString();
    // The pairs' field is quoted, its quotes doubled, one pair a line.
    EXPECT_TRUE(csv[1].contains(",\"contactId=4711\ncreateTime=2026-12-12 10:00:00\n"
                                "popEvent=ringing\nqueue=a,\"\"b\"\"\nQUEUE=a,\"\"b\"\"\n"
                                "screenPopHash="))
        << csv[1].toStdString();

    const QJsonArray json = QJsonDocument::fromJson(ReadFile(Path("h.json"))).array();
    ASSERT_EQ(json.size(), 1);
    const QJsonObject pop = json[0].toObject();
    EXPECT_EQ(pop["contactId"].toString(), "4711");
    EXPECT_EQ(pop["result"].toInt(-1), 0);
    EXPECT_GE(pop["ruleEndedMs"].toDouble(), pop["ruleStartedMs"].toDouble());
    const QJsonArray pairs = pop["pairs"].toArray();
    ASSERT_EQ(pairs.size(), 6);
    EXPECT_EQ(pairs[3].toObject()["value"].toString(), "a,\"b\"");
    view->close();
}

} // namespace
