// Sample rule script for QVScreenPop, in JScript.
//
// ScreenPop is called for every screen pop. Params holds the contact's data (ParamByName,
// ParamByIndex, Count); SessionParams keeps values from one pop to the next while the program
// runs (SetParamByName, GetParamByName, Count).
//
// This sample opens the contact's page in the desktop's browser and appends one line per pop to
// a text file, so that each pop can be seen even on a machine without a desktop. The file is
// named by the environment variable QVSCREENPOP_POP_LOG, or is QVScreenPop-pops.log in the
// user's home folder. Change ContactPageUrl to the address of the site's contact system.

var ContactPageUrl = "https://crm.example.com/contact?id=";

function ScreenPop() {
    var shell = new ActiveXObject("WScript.Shell");
    var fso = new ActiveXObject("Scripting.FileSystemObject");

    var pops = SessionParams.GetParamByName("PopCount");
    pops = (pops === "" ? 0 : pops) + 1;
    SessionParams.SetParamByName("PopCount", pops);

    var contactId = Params.ParamByName("contactId");
    var url = ContactPageUrl + encodeURIComponent(contactId);
    var shown;
    try {
        shell.Run(url, 1, false);
        shown = "opened " + url;
    } catch (e) {
        shown = "could not open " + url + ": " + e.description;
    }

    var logName = shell.ExpandEnvironmentStrings("%QVSCREENPOP_POP_LOG%");
    if (logName === "%QVSCREENPOP_POP_LOG%") {
        logName = shell.ExpandEnvironmentStrings("%HOME%") + "/QVScreenPop-pops.log";
    }
    var log = fso.OpenTextFile(logName, 8, true);
    log.WriteLine(new Date().toISOString() + " pop " + pops + ": contactId=" + contactId +
                  " popEvent=" + Params.ParamByName("popEvent") + " pairs=" + Params.Count +
                  "; " + shown);
    log.Close();
}
