' Sample rule script for QVScreenPop.
'
' ScreenPop is called for every screen pop. Params holds the contact's data (ParamByName,
' ParamByIndex, Count); SessionParams keeps values from one pop to the next while the program runs.
' This sample counts the pops of the session and writes the last contact's data to
' QVScreenPop-last-pop.txt in the user's home folder. A site's own rules would open its contact
' system instead, for example:
'     CreateObject("WScript.Shell").Run "https://crm.example.com/contact?id=" & Params.ParamByName("contactId")

Function ScreenPop()
    Dim shell, fso, file, i, pops
    pops = SessionParams.GetParamByName("PopCount")
    If pops = "" Then pops = 0
    pops = pops + 1
    SessionParams.SetParamByName "PopCount", pops

    Set shell = CreateObject("WScript.Shell")
    Set fso = CreateObject("Scripting.FileSystemObject")
    Set file = fso.CreateTextFile(shell.ExpandEnvironmentStrings("%HOME%") & "/QVScreenPop-last-pop.txt", True)
    file.WriteLine "Pop number " & pops & " of this session"
    file.WriteLine "contactId=" & Params.ParamByName("contactId")
    For i = 0 To Params.Count - 1
        file.WriteLine "value " & i & ": " & Params.ParamByIndex(i)
    Next
    file.Close
End Function
