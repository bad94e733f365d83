-- @name SysCagePrint.scage_Read_Document
-- @db company
-- @run query
SELECT T0.TxTp, T0.DocNo, T0.StockCode, T0.LinkCode, T0.Description1, T0.Description2,  T0.Quantity, T0.Price, T0.PriceExcl, T0.PriceIncl, T0.LineTotalExcl,  T0.LineVAT, T0.LineTotalIncl, T0.LineTotal,  T1.Account, T1.Name, T1.TranDate, T1.TranTime, T1.TillNo  FROM DOCDetails T0  INNER JOIN DOCHEader T1  ON T0.CO = T1.CO  AND T0.Branch = T1.Branch  AND T0.TxTp = T1.TxTp  AND T0.DocNo = T1.DocNo  WHERE T0.CO = '01' AND T0.Branch = '001' AND T0.TxTp = 'POSCSH' AND T0.DocNo = '10048' ORDER BY T0.RecID 

-- @name SysCagePrint.scage_Read_CageCodes
-- @db company
-- @run query
SELECT CageCode, Description, NetPrinter  FROM STKCageMst WITH (NOLOCK) WHERE CO = '01' AND Branch = '001' ORDER BY CageCode

-- @name SysTempTables.DropTempTable.1
-- @db company
-- @run batch
IF OBJECT_ID('tempdb..#PRTCAGELINES') IS NOT NULL  DROP TABLE #PRTCAGELINES ;

-- @name SysTempTables.ExecCreateTempTable
-- @db company
-- @run batch
CREATE TABLE [dbo].[#PRTCAGELINES] ([RecID]                  int IDENTITY(1, 1) NOT NULL, [CageName]  nvarchar(50) NOT NULL ,[Account]  nvarchar(20) NOT NULL ,[Name]  nvarchar(100) NOT NULL ,[TillNo]  nvarchar(10) NOT NULL ,[DocNo]  nvarchar(40) NOT NULL ,[TxTp]  nvarchar(10) NOT NULL ,[TranDate]  nvarchar(10) NOT NULL ,[TranTime]  nvarchar(10) NOT NULL ,[StockCode]  nvarchar(25) NOT NULL ,[LinkCode]  nvarchar(25) NOT NULL ,[PrintCode]  nvarchar(25) NOT NULL ,[Description1]  nvarchar(150) NOT NULL ,[Description2]  nvarchar(150) NOT NULL ,[Quantity]  float DEFAULT 0 NOT NULL, [Price]  float DEFAULT 0 NOT NULL, [PriceExcl]  float DEFAULT 0 NOT NULL, [PriceIncl]  float DEFAULT 0 NOT NULL, [LineVAT]  float DEFAULT 0 NOT NULL, [LineTotal]  float DEFAULT 0 NOT NULL, [LineTotalExcl]  float DEFAULT 0 NOT NULL, [LineTotalIncl]  float DEFAULT 0 NOT NULL) ;

-- @name SysCagePrint.scage_Read_CageItems
-- @db company
-- @run query
SELECT * FROM STKCageItems WITH (NOLOCK) WHERE CO = '01' AND Branch = '001' AND CageCode = 'CG01'

-- @name SysCagePrint.scage_PrintCage
-- @db company
-- @run batch
TRUNCATE TABLE dbo.#PRTCAGELINES  ;

-- @name SysCagePrint.scage_InsertCageLine
-- @db company
-- @run batch
INSERT INTO #PRTCAGELINES ( [CageName], [Account], [Name], [TillNo], [DocNo], [TxTp], [TranDate], [TranTime], [StockCode], [LinkCode], [PrintCode], [Description1], [Description2], [Quantity], [Price], [PriceExcl], [PriceIncl], [LineVAT], [LineTotal], [LineTotalExcl], [LineTotalIncl] ) VALUES ( 'LIQUOR CAGE','CASH','CASH SALE','003','10048','POSCSH','2026/12/17','14:12:09','STK8120','STK8120-6','STK8120-6','WHISKY 750ML','BELL''S','2','289.99','252.17','289.99','75.64','579.98','504.34','579.98') ;
INSERT INTO #PRTCAGELINES ( [CageName], [Account], [Name], [TillNo], [DocNo], [TxTp], [TranDate], [TranTime], [StockCode], [LinkCode], [PrintCode], [Description1], [Description2], [Quantity], [Price], [PriceExcl], [PriceIncl], [LineVAT], [LineTotal], [LineTotalExcl], [LineTotalIncl] ) VALUES ( 'LIQUOR CAGE','CASH','CASH SALE','003','10048','POSCSH','2026/12/17','14:12:09','STK8133','','STK8133','GIN 750ML','','1','199.99','173.9','199.99','26.09','199.99','173.9','199.99') ;

-- @name TfrmREP000.BuildSQL
-- @db company
-- @run query
SELECT * FROM #PRTCAGELINES ORDER BY Description1

-- @name SysTempTables.DropTempTable.2
-- @db company
-- @run batch
IF OBJECT_ID('tempdb..#PRTCAGELINES') IS NOT NULL  DROP TABLE #PRTCAGELINES ;
