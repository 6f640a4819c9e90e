#include "workbench/QVTestRun.h"

void RunTestPop(TQVScreenPopClient& Pop, const QString& ScriptName, const TKeyValueEditor& Rows) {
    QString errMsg;
    Pop.InitializePop(ScriptName, errMsg);
    // The rows are read after InitializePop, as they stand when the pairs are handed over.
    for (const auto& [key, value] : Rows.PairsForTestRun()) {
        Pop.AddKeyValue(key, value, errMsg);
    }
    Pop.Pop(QString::fromLatin1(TestPopReason), errMsg);
}
