-- @name SysLoadCommon.slc_GetControlSettings
-- @db common
-- @run query
SELECT * FROM vcControl WITH (NOLOCK) 
 WHERE [Suite] = 'VELTRIX'
 AND [Code] = 'CLOUDSVR'

-- @name SysLoadData.sld_GetTxDesc
-- @db common
-- @run query
SELECT * FROM vcSysTxTp WITH (NOLOCK) 
 WHERE [Suite] = 'VELTRIX'
 AND [TxTp] = 'DEBQOT'

-- @name SysLoadData.sld_GetBranchName
-- @db company
-- @run query
SELECT * FROM SYSBranch WITH (NOLOCK) 
 WHERE [CO] = '01'
 AND [Branch] = '001'

-- @name SysLoadData.sld_GetSalesrep
-- @db company
-- @run query
SELECT [RepName] FROM SYSSalesReps WITH (NOLOCK) 
 WHERE [CO] = '01'
 AND [Branch] = '001'
 AND [RepCode] = 'REP07'

-- @name SysLoadData.sld_GetSalesrepEmail
-- @db company
-- @run query
SELECT [EMail] FROM SYSSalesReps WITH (NOLOCK) 
 WHERE [CO] = '01'
 AND [Branch] = '001'
 AND [RepCode] = 'REP07'

-- @name SysLoadData.sld_GetSalesrepTelephone
-- @db company
-- @run query
SELECT [Telephone] FROM SYSSalesReps WITH (NOLOCK) 
 WHERE [CO] = '01'
 AND [Branch] = '001'
 AND [RepCode] = 'REP07'

-- @name SysLoadData.sld_GetCashierName.1
-- @db company
-- @run query
SELECT [Name], [AdminTill] FROM POSTillMaster WITH (NOLOCK) 
 WHERE [CO] = '01'
 AND [Branch] = '001'
 AND [TillNo] = '004'

-- @name SysLoadData.sld_GetCashierName.2
-- @db company
-- @run query
SELECT [Name], [AdminTill] FROM POSTillHistory WITH (NOLOCK) 
 WHERE [CO] = '01'
 AND [Branch] = '001'
 AND [TillNo] = '004'
 AND [CashupDate] = '2026/12/15'

-- @name SysLoadData.sld_GetWHName
-- @db company
-- @run query
SELECT [WHName] FROM SYSWH WITH (NOLOCK) 
 WHERE [CO] = '01'
 AND [Branch] = '001'
 AND [WH] = '01'

-- @name SysLoadData.sld_PrintMessage
-- @db company
-- @run query
SELECT [MsgText] FROM SYSMessage WITH (NOLOCK) 
 WHERE [CO] = '01'
 AND [Branch] = '001'
 AND [ModCode] = 'TIL'
 AND [MsgCode] = 'MSG01'

-- @name SysLoadData.sld_GetCCYRate
-- @db company
-- @run query
SELECT * FROM SysCurrencyMst WITH (NOLOCK) 
 WHERE [CCYCode] = 'USD'

-- @name SysLoadData.sld_LoadSmallImage
-- @db company
-- @run query
SELECT [ImageData] FROM SysRepImages WITH (NOLOCK) 
 WHERE [CO] = '01'
 AND [ImageCode] = 'IMAGESMALL'

-- @name SysLoadData.sld_Load_DOCSignatures
-- @db company
-- @run query
SELECT [SignImage] FROM DOCSignatures WITH (NOLOCK) 
 WHERE [CO] = '01'
 AND [Branch] = '001'
 AND [TxTp] = 'POSASL'
 AND [DocNo] = '10045'

-- @name SysLoadData.sg_GenerateDocNo
-- @db company
-- @run query
EXEC VELTRIX_GENERATE_NUMBER '01','001','DEB','DEBQOT'

-- @name SysLoadData.sld_GetPrevAP
-- @db company
-- @run query
SELECT TOP(11) [AP], [FromDate], [ToDate] FROM SysAP WITH (NOLOCK) 
 WHERE [CO] = '01'
 AND [AP] <= '12'
 ORDER BY [AP] DESC

-- @name SysLoadData.sld_GetNextAP
-- @db company
-- @run query
SELECT TOP 5 * FROM SYSAP WITH (NOLOCK) 
 WHERE [CO] = '01'
 AND [AP] > '11'
 ORDER BY [AP] ASC

-- @name TfrmVTX003.BuildGrid
-- @db company
-- @run query
SELECT * FROM SYSAP WITH (NOLOCK) 
 WHERE [CO] = '01'
 ORDER BY [AP]

-- @name SysFuncVeltrix.su_Get_Slip_Titles
-- @db company
-- @run query
SELECT * FROM SysWH WITH (NOLOCK) 
 WHERE [CO] = '01'
 AND [WH] = '02'

-- @name SysFuncVeltrix.su_SumMemberPoints
-- @db company
-- @run query
SELECT SUM(CASE WHEN [DrCr] = 'D' THEN [Points] ELSE -[Points] END) AS Points 
 FROM POSVIPTxan WITH (NOLOCK) 
 WHERE [VIPNo] = '100234'

-- @name SysFuncVeltrix.sfvtx_Get_VIPMember_Level
-- @db company
-- @run query
SELECT SeqNo, Description, Level, MaxLevel FROM POSVIPProgress WITH (NOLOCK) 
 WHERE '350' BETWEEN Level AND MaxLevel

-- @name SysKWP.skwp_GetDebtorPrice
-- @db company
-- @run query
SELECT Excl, Incl FROM STKPrice  WHERE CO = '01' AND Branch = '001' AND StockCode = 'STK2040' AND LinkCode = 'STK2040' AND PriceCode = 'B'

-- @name SysDeb.deb_GetDebtorName
-- @db company
-- @run query
SELECT [Account], [Name], [DefBranch], [Status], [CreditLimit], [Telephone], [Telephone2],[GroupType], [Grading], [AccountType], [CRMAccNo], [PreAuthInd],  [TermFromValue], [TermFromType], [TermFrom]  FROM DEBMaster WITH (NOLOCK)  WHERE [CO] = '01' AND [Branch] = '001' AND ([Account] = 'ACC001' OR [CRMAccNo] = 'ACC001')

-- @name SysDeb.deb_GetDEBBalance
-- @db company
-- @run query
EXEC DEB_Get_CurrentBalance '01','001','ACC001','12'

-- @name SysDeb.deb_Get_TxanBalance
-- @db company
-- @run query
SELECT [Balance], [PaidAmount]  FROM DEBTxan WITH (NOLOCK) WHERE [CO] = '01' AND [Branch] = '001' AND [Account] = 'ACC001' AND [TxTp] = 'POSASL' AND [DocNo] = '10045'

-- @name SysDeb.deb_GetLastPaidDate
-- @db company
-- @run query
SELECT MAX([TranDate]) AS TranDate, Amount  FROM DEBTxan WITH (NOLOCK) WHERE [CO] = '01'  AND [Branch] = '001'  AND [Account] = 'ACC001'  AND [TxTp] IN ('DEBPMT','DEBPMX')  AND [TranDate] = (  SELECT MAX([TranDate]) FROM DEBTxan WITH (NOLOCK)  WHERE [CO] = '01'  AND [Branch] = '001'  AND [Account] = 'ACC001'  AND [TxTp] IN ('DEBPMT','DEBPMX') ) GROUP BY [Amount] 
