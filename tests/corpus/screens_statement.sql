-- @name TfrmKWP210.ValidateAP
-- @db company
-- @run query
SELECT * FROM SYSAP 
 WHERE CO = '01'
 AND AP = '10'

-- @name TfrmKWP210.GetOpeningBalance
-- @db company
-- @run query
SELECT * FROM DEBBalance 
 WHERE CO = '01'
 AND Branch = '001'
 AND Account = 'ACC001'
 AND AP = '9'

-- @name SysDEBCalcAgeing.sdca_Calc_CurrAP_Balance
-- @db company
-- @run query
EXEC DEB_Get_OpeningBalance '01','001','ACC001','10'

-- @name TfrmKWP210.BuildGrid
-- @db company
-- @run query
SELECT * FROM DEBTxan  WHERE CO = '01' AND Branch = '001' AND Account  = 'ACC001' AND (AP >= '10' AND AP <= '12') ORDER BY TranDate, RecID 

-- @name TfrmKWP210A.ExtractData
-- @db company
-- @run query
SELECT * FROM DEBTxan 
 WHERE RecID = '1'

-- @name SysTempTables.DropTempTable.1
-- @db company
-- @run batch
IF OBJECT_ID('tempdb..#DEB105R') IS NOT NULL  DROP TABLE #DEB105R ;

-- @name SysTempTables.ExecCreateTempTable
-- @db company
-- @run batch
CREATE TABLE [dbo].[#DEB105R] ([RecID]                  int IDENTITY(1, 1) NOT NULL, [Account]  nvarchar(10) NOT NULL ,[Name]  nvarchar(50) NOT NULL ,[BusAddress1]  nvarchar(40) NOT NULL ,[BusAddress2]  nvarchar(40) NOT NULL ,[BusAddress3]  nvarchar(40) NOT NULL ,[BusAddress4]  nvarchar(40) NOT NULL ,[BusPostCode]  nvarchar(6) NOT NULL ,[Telephone]  nvarchar(50) NOT NULL ,[Telephone2]  nvarchar(50) NOT NULL ,[Fax]  nvarchar(50) NOT NULL ,[EMail]  nvarchar(250) NOT NULL ,[Terms]  nvarchar(50) NOT NULL ,[D007]  float DEFAULT 0 NOT NULL, [D014]  float DEFAULT 0 NOT NULL, [D021]  float DEFAULT 0 NOT NULL, [DD30]  float DEFAULT 0 NOT NULL, [DCurr]  float DEFAULT 0 NOT NULL, [D030]  float DEFAULT 0 NOT NULL, [D060]  float DEFAULT 0 NOT NULL, [D090]  float DEFAULT 0 NOT NULL, [D120]  float DEFAULT 0 NOT NULL, [D150]  float DEFAULT 0 NOT NULL, [D180]  float DEFAULT 0 NOT NULL, [DOver]  float DEFAULT 0 NOT NULL, [DCurrName]  nvarchar(50) NOT NULL ,[D30Name]  nvarchar(50) NOT NULL ,[D60Name]  nvarchar(50) NOT NULL ,[D90Name]  nvarchar(50) NOT NULL ,[D120Name]  nvarchar(50) NOT NULL ,[D150Name]  nvarchar(50) NOT NULL ,[D180Name]  nvarchar(50) NOT NULL ,[TotalBalance]  float DEFAULT 0 NOT NULL, [StMtDate]  nvarchar(10) NOT NULL ,[FromAP]  int DEFAULT 0 NOT NULL, [ToAP]  int DEFAULT 0 NOT NULL, [FromDate]  nvarchar(10) NOT NULL ,[ToDate]  nvarchar(10) NOT NULL ,[TranDate]  nvarchar(10) NOT NULL ,[TxTp]  nvarchar(10) NOT NULL ,[DocNo]  nvarchar(20) NOT NULL ,[Details]  nvarchar(100) NOT NULL ,[Reference]  nvarchar(50) NOT NULL ,[Debit]  float DEFAULT 0 NOT NULL, [Credit]  float DEFAULT 0 NOT NULL, [Balance]  float DEFAULT 0 NOT NULL, [AmountDUE]  float DEFAULT 0 NOT NULL, [LastPaidDate]  nvarchar(10) NOT NULL ,[LastPaidAmnt]  float DEFAULT 0 NOT NULL) ;

-- @name repDEB105R.rep_DEB105R_DebMaster
-- @db company
-- @run query
SELECT * FROM DEBMaster WITH (NOLOCK) 
 WHERE CO = '01'
 AND Branch = '001'
 AND Account = 'ACC001'

-- @name repDEB105R.rep_DEB105R_CalcAgedBalances.1
-- @db company
-- @run query
EXEC DEB_Statement_Positive_Balances '01','001','ACC001','12'

-- @name repDEB105R.rep_DEB105R_CalcAgedBalances.2
-- @db company
-- @run query
EXEC DEB_Statement_Negative_Balances '01','001','ACC001','12'

-- @name repDEB105R.rep_DEB105R_ExtractData.1
-- @db company
-- @run query
SELECT TranDate, TxTp, DocNo, Details, Reference, DrCr, Amount 
 FROM DEBTxan WITH (NOLOCK) 
 WHERE CO = '01'
 AND Branch = '001'
 AND Account  = 'ACC001'
 AND AP BETWEEN '10' AND '12'
 ORDER BY TranDate, RecID 

-- @name repDEB105R.rep_DEB105R_ExtractData.2
-- @db company
-- @run batch
INSERT INTO #DEB105R ( Account, Name, BusAddress1, BusAddress2, BusAddress3, BusAddress4, BusPostCode, Telephone, Telephone2, Fax, EMail, Terms, D007, D014, D021, DD30, DCurr, D030, D060, D090, D120, D150, D180, DOver, DCurrName, D30Name, D60Name, D90Name, D120Name, D150Name, D180Name,TotalBalance, StmtDate, FromAP, ToAP, FromDate, ToDate, TranDate, TxTp, DocNo, Details, Reference, Debit, Credit, Balance, LastPaidDate, LastPaidAmnt, AmountDUE  ) VALUES ( 'ACC001','Mthembu Trading (Pty) Ltd','12 Main Reef Road','Industria','Johannesburg','','2092','011 555 0101','','011 555 0102','accounts@mthembu.co.za','30 Days FROM  Invoice ','214.48','0','0','0','1734.88','520.4','0','0','0','0','0','0','December','November','October','September','August','July','June','2255.28','2026/12/17','10','12','2026/10/01','2026/12/17','2026/10/01','OPENBAL','','Opening Balance : 10','','0','0','1520.4','2026/12/05','1000','520.4') ;
INSERT INTO #DEB105R ( Account, Name, BusAddress1, BusAddress2, BusAddress3, BusAddress4, BusPostCode, Telephone, Telephone2, Fax, EMail, Terms, D007, D014, D021, DD30, DCurr, D030, D060, D090, D120, D150, D180, DOver, DCurrName, D30Name, D60Name, D90Name, D120Name, D150Name, D180Name,TotalBalance, StmtDate, FromAP, ToAP, FromDate, ToDate, TranDate, TxTp, DocNo, Details, Reference, Debit, Credit, Balance, LastPaidDate, LastPaidAmnt, AmountDUE  ) VALUES ( 'ACC001','Mthembu Trading (Pty) Ltd','12 Main Reef Road','Industria','Johannesburg','','2092','011 555 0101','','011 555 0102','accounts@mthembu.co.za','30 Days FROM  Invoice ','214.48','0','0','0','1734.88','520.4','0','0','0','0','0','0','December','November','October','September','August','July','June','2255.28','2026/12/17','10','12','2026/10/01','2026/12/17','2026/11/03','POSASL','10012','ACCOUNT SALE','','734.88','0','2255.28','2026/12/05','1000','520.4') ;
INSERT INTO #DEB105R ( Account, Name, BusAddress1, BusAddress2, BusAddress3, BusAddress4, BusPostCode, Telephone, Telephone2, Fax, EMail, Terms, D007, D014, D021, DD30, DCurr, D030, D060, D090, D120, D150, D180, DOver, DCurrName, D30Name, D60Name, D90Name, D120Name, D150Name, D180Name,TotalBalance, StmtDate, FromAP, ToAP, FromDate, ToDate, TranDate, TxTp, DocNo, Details, Reference, Debit, Credit, Balance, LastPaidDate, LastPaidAmnt, AmountDUE  ) VALUES ( 'ACC001','Mthembu Trading (Pty) Ltd','12 Main Reef Road','Industria','Johannesburg','','2092','011 555 0101','','011 555 0102','accounts@mthembu.co.za','30 Days FROM  Invoice ','214.48','0','0','0','1734.88','520.4','0','0','0','0','0','0','December','November','October','September','August','July','June','2255.28','2026/12/17','10','12','2026/10/01','2026/12/17','2026/12/05','DEBPMT','3307','PAYMENT - THANK YOU','EFT 051226','0','1000','1255.28','2026/12/05','1000','520.4') ;

-- @name repDEB105R.rep_DEB105R_GetDefaultForm.1
-- @db company
-- @run query
SELECT * FROM SYSUserForms WITH (NOLOCK)
 WHERE [CO] = '01'
 AND [TxTp] = 'DEBSTM'
 AND [UserCode] = 'KWPUSER'

-- @name repDEB105R.rep_DEB105R_GetDefaultForm.2
-- @db company
-- @run query
SELECT * FROM SYSForms WITH (NOLOCK)
 WHERE [FormCode] = 'STMT02'

-- @name TfrmREP000.BuildSQL
-- @db company
-- @run query
SELECT * FROM #DEB105R ORDER BY TranDate, RecID

-- @name SysTempTables.DropTempTable.2
-- @db company
-- @run batch
IF OBJECT_ID('tempdb..#DEB105R') IS NOT NULL  DROP TABLE #DEB105R ;
