-- @name TfrmREP000.Get_Local_Report
-- @db company
-- @run query
SELECT * FROM SysReports WITH (NOLOCK)  WHERE [CO] = '01' AND [RepName] = 'DEB105R'

-- @name TfrmREP000.Read_Common_Report
-- @db common
-- @run query
SELECT * FROM vcSysReports WITH (NOLOCK)  WHERE [RepName] = 'DEB105R'

-- @name TfrmREP999.Download_Cloud_Report.1
-- @db remote
-- @run query
SELECT * FROM vcSysReports WITH (NOLOCK)  WHERE Suite = 'VELTRIX' AND RepName = 'DEB105R'

-- @name TfrmREP999.Download_Cloud_Report.2
-- @db common
-- @run batch
-- @note the INSERT branch writes '' into the image column ReportTemplate: SQL Server converts a varchar literal to image only through CONVERT, so a real server likely refuses it
IF EXISTS ( SELECT RECID FROM vcSysReports WHERE Suite = 'VELTRIX' AND RepName = 'DEB105R' ) UPDATE vcSysReports SET [Suite] = 'VELTRIX',[ModCode] = 'DEB',[RepName] = 'DEB105R',[Template] = 'DEB105R.rtm',[Description] = 'Debtors Statement',[SQL01] = 'SELECT * FROM #DEB105R',[SQL02] = '',[SQL03] = '',[SQL04] = '',[SQL05] = '',[GroupBy01] = '',[GroupBy02] = '',[GroupBy03] = '',[GroupBy04] = '',[GroupBy05] = '',[OrderBy01] = 'TranDate, RecID',[OrderBy02] = '',[OrderBy03] = '',[OrderBy04] = '',[OrderBy05] = '',[DesignSQL01] = 'SELECT * FROM DEBTxan WHERE TxTp <> ''OPENBAL''',[DesignSQL02] = '',[DesignSQL03] = '',[DesignSQL04] = '',[DesignSQL05] = '',[DesignGroupBy01] = '',[DesignGroupBy02] = '',[DesignGroupBy03] = '',[DesignGroupBy04] = '',[DesignGroupBy05] = '',[DesignOrderBy01] = 'TranDate, RecID',[DesignOrderBy02] = '',[DesignOrderBy03] = '',[DesignOrderBy04] = '',[DesignOrderBy05] = '',[SysVersion] = '14.29.41',[DTODate] = '2026/11/30',[DTOTime] = '16:20:05',[DTOUser] = 'ADMIN' WHERE Suite = 'VELTRIX' AND ModCode = 'DEB' AND RepName = 'DEB105R' ELSE INSERT INTO vcSysReports ( [Suite], [ModCode], [RepName], [Template], [Description], [SQL01], [SQL02], [SQL03], [SQL04], [SQL05], [GroupBy01], [GroupBy02], [GroupBy03], [GroupBy04], [GroupBy05], [OrderBy01], [OrderBy02], [OrderBy03], [OrderBy04], [OrderBy05], [DesignSQL01], [DesignSQL02], [DesignSQL03], [DesignSQL04], [DesignSQL05], [DesignGroupBy01], [DesignGroupBy02], [DesignGroupBy03], [DesignGroupBy04], [DesignGroupBy05], [DesignOrderBy01], [DesignOrderBy02], [DesignOrderBy03], [DesignOrderBy04], [DesignOrderBy05], [ReportTemplate], [SysVersion], [DTODate], [DTOTime], [DTOUser] ) VALUES ( 'VELTRIX','DEB','DEB105R','DEB105R.rtm','Debtors Statement','SELECT * FROM #DEB105R','','','','','','','','','','TranDate, RecID','','','','','SELECT * FROM DEBTxan WHERE TxTp <> ''OPENBAL''','','','','','','','','','','TranDate, RecID','','','','','','14.29.41','2026/11/30','16:20:05','ADMIN') ;

-- @name TfrmREP000.BuildSQL.1
-- @db company
-- @run query
SELECT * FROM DEBDispHdr WITH (NOLOCK) WHERE [CO] = '01' AND [Branch] = '001' AND [Account] = 'ACC001' AND [DispatchNo] = '5012'

-- @name TfrmREP000.BuildSQL.2
-- @db company
-- @run query
SELECT T0.*, T1.PackSize FROM DEBDispDet T0 WITH (NOLOCK) LEFT JOIN STKMaster T1 WITH (NOLOCK) ON T1.CO = T0.CO AND T1.Branch = T0.Branch AND T1.StockCode = T0.StockCode AND T1.LinkCode = T0.LinkCode WHERE T0.[CO] = '01' AND T0.[Branch] = '001' AND T0.[Account] = 'ACC001' AND T0.[DispatchNo] = '5012' ORDER BY T0.[LineNo]

-- @name TfrmREP000.BuildSQL.3
-- @db company
-- @run query
SELECT T0.*, T1.Name AS AccName FROM POSPayOuts T0 WITH (NOLOCK) LEFT JOIN DEBMaster T1 WITH (NOLOCK) ON T1.CO = T0.CO AND T1.Branch = T0.Branch AND T1.Account = T0.SAPGLAcNo WHERE T0.CO = '01' AND T0.Branch = '001' AND T0.TxTp = 'DEBRFN' AND T0.DocNo = 'R0031'

-- @name TfrmREP000.BuildSQL.4
-- @db company
-- @run query
SELECT * FROM POSPayOuts WITH (NOLOCK) WHERE [CO] = '01' AND [Branch] = '001' AND [TxTp] = 'POSDSR' AND [DocNo] = 'D0108'

-- @name TfrmREP000.BuildSQL.5
-- @db company
-- @run query
SELECT TxTp, DrCr, COUNT(*) AS Txans, SUM(Amount) AS Total FROM DEBTxan WITH (NOLOCK) WHERE CO = '01' AND Account = 'ACC001' GROUP BY TxTp, DrCr ORDER BY TxTp, DrCr

-- @name TfrmVTX930.LoadWhatsAppGrid
-- @db company
-- @run query
SELECT [Name], [Surname], [CellPhone] 
 FROM DEBContacts WITH (NOLOCK) 
 WHERE [CO] = '01'
 AND [Branch] = '001'
 AND [Account] = 'ACC001'
 AND [Cellphone] <> ''
 AND [WhatsAppTxans] = 'Y'
 ORDER BY [Name] 

-- @name RepSys.rep_GetWHName
-- @db company
-- @run query
SELECT WHNAME FROM SYSWH
 WHERE CO = '01'
 AND BRANCH = '001'
 AND WH = '01'

-- @name RepSys.rep_GetDebtorBalance
-- @db company
-- @run query
 SELECT * FROM DEBBALANCE WITH (NOLOCK)
 WHERE [CO]    = '01'
 AND [BRANCH]  = '001'
 AND [ACCOUNT] = 'ACC001'
 AND [AP]      = '11'

-- @name RepSys.rep_GetMessage
-- @db company
-- @run query
SELECT MSGTEXT FROM SYSMESSAGE
 WHERE CO = '01'
 AND BRANCH = '001'
 AND MODCODE = 'DEB'
 AND MSGCODE = 'STM01'

-- @name RepSys.rep_GetDBBranchName
-- @db company
-- @run query
SELECT BRName FROM SYSBranch
 WHERE CO = '01'
 AND Branch = '002'

-- @name RepSys.rep_GetTenderType1
-- @db company
-- @run query
SELECT * FROM SYSTender WITH (NOLOCK)
 WHERE [CO] = '01'
 AND [TenderType] = '05'
