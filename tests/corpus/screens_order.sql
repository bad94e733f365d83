-- @name TfrmKWP100.Read_Documents
-- @db company
-- @run query
 SELECT TOP(5) DocNo From DocHeader WHERE CO = '01' AND Branch = '001' AND Account = 'ACC001' AND TxTp IN ('POSASL','POSCSH') ORDER BY TranDate DESC 

-- @name SysTempTables.DropTempTable.1
-- @db company
-- @run batch
IF OBJECT_ID('tempdb..#INV001') IS NOT NULL  DROP TABLE #INV001 ;

-- @name SysTempTables.ExecCreateTempTable.1
-- @db company
-- @run batch
CREATE TABLE [dbo].[#INV001] ([RecID]                  int IDENTITY(1, 1) NOT NULL, [TranDate]  nvarchar(10) NOT NULL ,[StockCode]  nvarchar(25) NOT NULL ,[LinkCode]  nvarchar(25) NOT NULL ,[Description1]  nvarchar(50) NOT NULL ,[PackSize]  nvarchar(10) NOT NULL ,[Units]  int DEFAULT 0 NOT NULL, [PackCase]  int DEFAULT 0 NOT NULL, [Quantity]  int DEFAULT 0 NOT NULL, [PriceExcl]  float DEFAULT 0 NOT NULL, [PriceIncl]  float DEFAULT 0 NOT NULL) ;

-- @name SysTempTables.ExecCreateTempTable.2
-- @db company
-- @run batch
CREATE TABLE [dbo].[#Quote] ([RecID]                  int IDENTITY(1, 1) NOT NULL, [StockCode]  nvarchar(25) NOT NULL ,[LinkCode]  nvarchar(25) NOT NULL ,[Description]  nvarchar(50) NOT NULL ,[Quantity]  int DEFAULT 0 NOT NULL, [PriceExcl]  float DEFAULT 0 NOT NULL, [PriceIncl]  float DEFAULT 0 NOT NULL, [VAT]  float DEFAULT 0 NOT NULL, [TotalExcl]  float DEFAULT 0 NOT NULL, [TotalIncl]  float DEFAULT 0 NOT NULL) ;

-- @name TfrmKWP100.CopyInvoiceLines.1
-- @db company
-- @run query
 SELECT T0.TranDate, T0.StockCode, T0.LinkCode, T0.Description1, T0.PackSize, T0.Units, T0.Quantity,   T0.PriceExcl, T0.PriceIncl, T1.PackCase  FROM DOCDetails T0 INNER JOIN STKMaster T1  ON T1.CO = T0.CO  AND T1.Branch = '001' AND T1.StockCode = T0.StockCode  AND T1.LinkCode = T0.LinkCode  WHERE T0.CO = '01' AND T0.Branch = '001' AND T0.Account = 'ACC001' AND T0.DocNo = '10045'

-- @name TfrmKWP100.CopyInvoiceLines.2
-- @db company
-- @run batch
INSERT INTO #INV001 ( [TranDate], [StockCode], [LinkCode], [Description1], [PackSize], [Units], [PackCase], [Quantity], [PriceExcl], [PriceIncl] ) VALUES ( '2026/12/09','STK2040','STK2040','WHITE SUGAR 2KG','1X2KG','1','10','4','10','11.5') ;
INSERT INTO #INV001 ( [TranDate], [StockCode], [LinkCode], [Description1], [PackSize], [Units], [PackCase], [Quantity], [PriceExcl], [PriceIncl] ) VALUES ( '2026/12/09','STK7310','STK7310-12','JOHNSON''S BABY SOAP 100G','12X100G','12','24','1','147.83','170') ;

-- @name TfrmKWP100.BuildGrid
-- @db company
-- @run query
SELECT * FROM #INV001

-- @name TfrmKWP100.dxAddItemClick
-- @db company
-- @run query
SELECT  StockCode, LinkCode, Description1, PackSize, Units, PackCase  FROM STKMaster  WHERE CO = '01' AND Branch = '001' AND StockCode = 'STK1001' AND LinkCode = 'STK1001'

-- @name TfrmKWP100.pgMainChange.1
-- @db company
-- @run batch
TRUNCATE TABLE dbo.#Quote ;

-- @name TfrmKWP100.pgMainChange.2
-- @db company
-- @run batch
INSERT INTO #Quote ( [StockCode], [LinkCode], [Description], [Quantity], [PriceExcl], [PriceIncl], [VAT], [TotalExcl], [TotalIncl] ) VALUES ( 'STK2040','STK2040','WHITE SUGAR 2KG','3','10','11.5','4.5','30','34.5') ;
INSERT INTO #Quote ( [StockCode], [LinkCode], [Description], [Quantity], [PriceExcl], [PriceIncl], [VAT], [TotalExcl], [TotalIncl] ) VALUES ( 'STK1001','STK1001','MAIZE MEAL SUPER 10KG','2','89.99','89.99','0','179.98','179.98') ;

-- @name TfrmKWP100.pgMainChange.3
-- @db company
-- @run query
SELECT * FROM #Quote

-- @name TfrmKWP100.dxSaveOrderClick
-- @db company
-- @run batch
INSERT INTO #Quote ( [StockCode], [LinkCode], [Description], [Quantity], [PriceIncl], [VAT], [TotalExcl], [TotalIncl] ) VALUES ( 'STK2040','STK2040','WHITE SUGAR 2KG','3','11.50','34.50','34.50','34.50') ;
INSERT INTO #Quote ( [StockCode], [LinkCode], [Description], [Quantity], [PriceIncl], [VAT], [TotalExcl], [TotalIncl] ) VALUES ( 'STK1001','STK1001','MAIZE MEAL SUPER 10KG','2','89.99','179.98','179.98','179.98') ;

-- @name TfrmKWP100.WriteOrder.1
-- @db company
-- @run query
SELECT * FROM #Quote  ORDER BY StockCode Desc 

-- @name TfrmKWP100.WriteOrder.2
-- @db company
-- @run query
SELECT * FROM STKMaster
 WHERE CO = '01'
 AND Branch = '001'
 AND StockCode = 'STK2040'
 AND LinkCode = 'STK2040'

-- @name TfrmKWP100.WriteOrder.3
-- @db company
-- @run batch
INSERT INTO ORDDetails ( [CO], [Branch], [TxTp], [Tillno], [DocNo], [Account], [TranDate], [LineNo], [StockCode], [LinkCode], [Description1], [Description2], [Quantity], [Price], [PriceExcl], [PriceIncl], [DiscountType], [DiscountValue], [LineDiscount], [LineVAT], [LineTotal], [LineTotalExcl], [LineTotalIncl], [LinkQty], [VATCode], [VATRate], [VATIndicator], [CostExcl], [CostIncl], [TotalCostExcl], [TotalCostIncl], [Profit], [Wh], [Salesrep], [Dept], [Subdept], [Units], [Weight], [StockType], [AP], [Text1], [Text2], [PriceCode], [Promotion], [PromotionType], [PromotionCode], [AuthoriseCode], [PackSize], [Serialtrack], [Serialcount], [OldPrice], [Sqmbox], [TileSize], [Tilegrade], [Noofbox], [Cases], [Palettes], [DispatchQty], [DispatchReturns], [DispatchBalance], [Status], [BaseType], [Baseref], [Baseline], [RebAmnt], [Freelineind], [CreditnoteReason], [BarCode], [EodDate], [Supervisor], [SapDocNo], [Qtyinvoice], [QtyReturned], [QtyBalance], [Basedocamnt], [Basedocbal], [Basepayamnt], [Basepaydisc], [Dimensions], [DrCr], [TotalDiscount], [FinalTotal], [ManProfit], [ManDiscount], [ManVAT], [ManTotal], [Onhand], [Avgweeksale], [AvgCostExcl], [AvgCostIncl], [Supervisor2], [Rebavgamnt], [Variant], [SourceBranch], [BasePrice], [BasePriceCode], [Pricechange], [Salegroup], [ManQty], [ManPrice], [DispatchBranch], [Dispatchbox], [SplitCode], [SplitQty], [SplitUnits], [SplitPriceExcl], [SplitPriceIncl], [Loyaltypnts], [PickQty], [Pickbox] ) VALUES ( '01','001','DEBQOT','999','2051','ACC001','2026/12/17','1','STK2040','STK2040','WHITE SUGAR 2KG','SELATI','3','11.5','10','11.5','','0','0','4.5','34.5','30','34.5','3','01','15','I','8.2','9.43','24.6','28.29','5.4','01','REP07','GROC','SUGAR','1','2','S','12','','','A','N','','','','1X2KG','N','0','0','','','','0','0','0','0','0','0','0','','','','0.15','N','','6001234020404','','','','3','0','3','0','0','0','0','','D','0','34.5','5.4','0','4.5','34.5','0','0','8.2','9.43','','0.12','','001','10','A','N','','3','11.5','','0','0','0','0','0','0','0','0','0') ;
INSERT INTO ORDDetails ( [CO], [Branch], [TxTp], [Tillno], [DocNo], [Account], [TranDate], [LineNo], [StockCode], [LinkCode], [Description1], [Description2], [Quantity], [Price], [PriceExcl], [PriceIncl], [DiscountType], [DiscountValue], [LineDiscount], [LineVAT], [LineTotal], [LineTotalExcl], [LineTotalIncl], [LinkQty], [VATCode], [VATRate], [VATIndicator], [CostExcl], [CostIncl], [TotalCostExcl], [TotalCostIncl], [Profit], [Wh], [Salesrep], [Dept], [Subdept], [Units], [Weight], [StockType], [AP], [Text1], [Text2], [PriceCode], [Promotion], [PromotionType], [PromotionCode], [AuthoriseCode], [PackSize], [Serialtrack], [Serialcount], [OldPrice], [Sqmbox], [TileSize], [Tilegrade], [Noofbox], [Cases], [Palettes], [DispatchQty], [DispatchReturns], [DispatchBalance], [Status], [BaseType], [Baseref], [Baseline], [RebAmnt], [Freelineind], [CreditnoteReason], [BarCode], [EodDate], [Supervisor], [SapDocNo], [Qtyinvoice], [QtyReturned], [QtyBalance], [Basedocamnt], [Basedocbal], [Basepayamnt], [Basepaydisc], [Dimensions], [DrCr], [TotalDiscount], [FinalTotal], [ManProfit], [ManDiscount], [ManVAT], [ManTotal], [Onhand], [Avgweeksale], [AvgCostExcl], [AvgCostIncl], [Supervisor2], [Rebavgamnt], [Variant], [SourceBranch], [BasePrice], [BasePriceCode], [Pricechange], [Salegroup], [ManQty], [ManPrice], [DispatchBranch], [Dispatchbox], [SplitCode], [SplitQty], [SplitUnits], [SplitPriceExcl], [SplitPriceIncl], [Loyaltypnts], [PickQty], [Pickbox] ) VALUES ( '01','001','DEBQOT','999','2051','ACC001','2026/12/17','2','STK1001','STK1001','MAIZE MEAL SUPER 10KG','IWISA','2','89.99','89.99','89.99','','0','0','0','179.98','179.98','179.98','2','00','0','I','71.5','71.5','143','143','36.98','01','REP07','GROC','MAIZE','1','10','S','12','','','A','N','','','','1X10KG','N','0','0','','','','0','0','0','0','0','0','0','','','','0.2','N','','6001234010016','','','','2','0','2','0','0','0','0','','D','0','179.98','36.98','0','0','179.98','0','0','71.5','71.5','','0.18','','001','89.99','A','N','','2','89.99','','0','0','0','0','0','0','0','0','0') ;
INSERT INTO ORDHeader ( [CO], [Branch], [TxTp], [Tillno], [DocNo], [Account], [TranDate], [Trantime], [Name], [Address1], [Address2], [Address3], [Address4], [Contact], [TelePhone], [Fax], [VATnumber], [Salesrep], [Reference], [BaseType], [Baseref], [VATIndicator], [DocDiscount], [TotalVAT], [TotalExcl], [TotalIncl], [TotalTaxable], [Totalexempt], [TotalCostExcl], [TotalCostIncl], [Profit], [AP], [Wh], [PaymentDate], [Details], [Notes], [DeliveryMethod], [DeliveryDate], [Dispatch], [Cash], [Cheques], [Creditcards], [Vouchers], [Transfers], [TenderAmount1], [TenderAmount2], [TenderAmount3], [TenderAmount4], [Tendered], [Tenderchange], [Roundingdown], [Roundingup], [DTODate], [DTOTime], [DTOUser], [DTOMacID], [Cashupnumber], [CashUpdate], [Cashuptime], [Ufield1], [Ufield2], [Ufield3], [Ufield4], [Unallocated], [Returninvoice], [Deposit], [Paid], [Balance], [Refinv], [Orderby], [PurchaseOrder], [Termdays], [Status], [Printcount], [Sbo_timestamp], [DeliveryAddress1], [DeliveryAddress2], [DeliveryAddress3], [DeliveryAddress4], [EodDate], [Supervisor], [SapDocNo], [Serverstatus], [ServerDate], [Servertime], [DCurr], [D030], [D060], [D090], [D120], [D150], [D180], [Dover], [Totallinedisc], [TotalRebAmnt], [Weight], [Cases], [Pallets], [Dimensions], [DrCr], [Detaillines], [TotalDiscount], [FinalTotal], [ManProfit], [ManDiscount], [ManVAT], [ManTotal], [Version], [Scanuser], [ScanDate], [Scantime], [SourceBranch], [Inuse], [CellPhone], [DocdiscVAT], [Dropsafe], [DispatchBranch], [OnlineAccount], [Wallets], [Loyaltypnts] ) VALUES ( '01','001','DEBQOT','999','2051','ACC001','2026/12/17','09:41:27','Mthembu Trading (Pty) Ltd','12 Main Reef Road','Industria','Johannesburg','2092','S. Mthembu','011 555 0101','011 555 0102','4123456789','REP07','Remote Desk Entry','','','I','0','4.5','209.98','214.48','34.5','179.98','167.6','171.29','42.38','12','01','2026/12/17','DEBTORS QUOTATION','','','2026/12/17','N','0','0','0','0','0','0','0','0','0','0','0','0','0','2026/12/17','09:41:27','KWPUSER','WKS-SALES01','0','','','','','','','N','','0','0','214.48','','','','0','0','0','','PO Box 4412','Industria','2042','','','','','N','','','0','0','0','0','0','0','0','0','0','0.35','10','0','0','0','D','2','0','0','0','0','0','0','2.05.13','','','','001','N','082 555 0199','0','0','001','N','0','0') ;

-- @name TfrmKWP100.WriteOrder.4
-- @db company
-- @run batch
INSERT INTO ORDDetails ( [CO], [Branch], [TxTp], [Tillno], [DocNo], [Account], [TranDate], [LineNo], [StockCode], [LinkCode], [Description1], [Description2], [Quantity], [Price], [PriceExcl], [PriceIncl], [DiscountType], [DiscountValue], [LineDiscount], [LineVAT], [LineTotal], [LineTotalExcl], [LineTotalIncl], [LinkQty], [VATCode], [VATRate], [VATIndicator], [CostExcl], [CostIncl], [TotalCostExcl], [TotalCostIncl], [Profit], [Wh], [Salesrep], [Dept], [Subdept], [Units], [Weight], [StockType], [AP], [Text1], [Text2], [PriceCode], [Promotion], [PromotionType], [PromotionCode], [AuthoriseCode], [PackSize], [Serialtrack], [Serialcount], [OldPrice], [Sqmbox], [TileSize], [Tilegrade], [Noofbox], [Cases], [Palettes], [DispatchQty], [DispatchReturns], [DispatchBalance], [Status], [BaseType], [Baseref], [Baseline], [RebAmnt], [Freelineind], [CreditnoteReason], [BarCode], [EodDate], [Supervisor], [SapDocNo], [Qtyinvoice], [QtyReturned], [QtyBalance], [Basedocamnt], [Basedocbal], [Basepayamnt], [Basepaydisc], [Dimensions], [DrCr], [TotalDiscount], [FinalTotal], [ManProfit], [ManDiscount], [ManVAT], [ManTotal], [Onhand], [Avgweeksale], [AvgCostExcl], [AvgCostIncl], [Supervisor2], [Rebavgamnt], [Variant], [SourceBranch], [BasePrice], [BasePriceCode], [Pricechange], [Salegroup], [ManQty], [ManPrice], [DispatchBranch], [Dispatchbox], [SplitCode], [SplitQty], [SplitUnits], [SplitPriceExcl], [SplitPriceIncl], [Loyaltypnts], [PickQty], [Pickbox] ) VALUES ( '01','001','DEBQOT','999','2052','ACC001','2026/12/17','1','STK2040','STK2040','WHITE SUGAR 2KG','SELATI','3','11.5','10','11.5','','0','0','4.5','34.5','30','34.5','3','01','15','I','8.2','9.43','24.6','28.29','5.4','01','REP07','GROC','SUGAR','1','2','S','12','','','A','N','','','','1X2KG','N','0','0','','','','0','0','0','0','0','0','0','','','','0.15','N','','6001234020404','','','','3','0','3','0','0','0','0','','D','0','34.5','5.4','0','4.5','34.5','0','0','8.2','9.43','','0.12','','001','10','A','N','','3','11.5','','0','0','0','0','0','0','0','0','0') ;
INSERT INTO ORDHeader ( [CO], [Branch], [TxTp], [Tillno], [DocNo], [Account], [TranDate], [Trantime], [Name], [Address1], [Address2], [Address3], [Address4], [Contact], [TelePhone], [Fax], [VATnumber], [Salesrep], [Reference], [BaseType], [Baseref], [VATIndicator], [DocDiscount], [TotalVAT], [TotalExcl], [TotalIncl], [TotalTaxable], [Totalexempt], [TotalCostExcl], [TotalCostIncl], [Profit], [AP], [Wh], [PaymentDate], [Details], [Notes], [DeliveryMethod], [DeliveryDate], [Dispatch], [Cash], [Cheques], [Creditcards], [Vouchers], [Transfers], [TenderAmount1], [TenderAmount2], [TenderAmount3], [TenderAmount4], [Tendered], [Tenderchange], [Roundingdown], [Roundingup], [DTODate], [DTOTime], [DTOUser], [DTOMacID], [Cashupnumber], [CashUpdate], [Cashuptime], [Ufield1], [Ufield2], [Ufield3], [Ufield4], [Unallocated], [Returninvoice], [Deposit], [Paid], [Balance], [Refinv], [Orderby], [PurchaseOrder], [Termdays], [Status], [Printcount], [Sbo_timestamp], [DeliveryAddress1], [DeliveryAddress2], [DeliveryAddress3], [DeliveryAddress4], [EodDate], [Supervisor], [SapDocNo], [Serverstatus], [ServerDate], [Servertime], [DCurr], [D030], [D060], [D090], [D120], [D150], [D180], [Dover], [Totallinedisc], [TotalRebAmnt], [Weight], [Cases], [Pallets], [Dimensions], [DrCr], [Detaillines], [TotalDiscount], [FinalTotal], [ManProfit], [ManDiscount], [ManVAT], [ManTotal], [Version], [Scanuser], [ScanDate], [Scantime], [SourceBranch], [Inuse], [CellPhone], [DocdiscVAT], [Dropsafe], [DispatchBranch], [OnlineAccount], [Wallets], [Loyaltypnts] ) VALUES ( '01','001','DEBQOT','999','2052','ACC001','2026/12/17','09:41:27','Mthembu Trading (Pty) Ltd','12 Main Reef Road','Industria','Johannesburg','2092','S. Mthembu','011 555 0101','011 555 0102','4123456789','REP07','Remote Desk Entry','','','I','0','4.5','30','34.5','34.5','0','24.6','28.29','5.4','12','01','2026/12/17','DEBTORS QUOTATION','Deliver after 10:00, gate 3
','','2026/12/17','N','0','0','0','0','0','0','0','0','0','0','0','0','0','2026/12/17','09:41:27','KWPUSER','WKS-SALES01','0','','','','','','','N','','0','0','34.5','','','','0','0','0','','PO Box 4412','Industria','2042','','','','','N','','','0','0','0','0','0','0','0','0','0','0.15','2','0','0','0','D','1','0','0','0','0','0','0','2.05.13','','','','001','N','082 555 0199','0','0','001','N','0','0') ;

-- @name SysTempTables.DropTempTable.2
-- @db company
-- @run batch
IF OBJECT_ID('tempdb..#Quote') IS NOT NULL  DROP TABLE #Quote ;

-- @name SysTempTables.DropTempTable.3
-- @db company
-- @run batch
IF OBJECT_ID('tempdb..#INV001') IS NOT NULL  DROP TABLE #INV001 ;

-- @name SysTempTables.ExecCreateTempTable.3
-- @db company
-- @run batch
CREATE TABLE [dbo].[#INV001] ([RecID]                  int IDENTITY(1, 1) NOT NULL, [TranDate]  nvarchar(10) NOT NULL ,[StockCode]  nvarchar(25) NOT NULL ,[LinkCode]  nvarchar(25) NOT NULL ,[Description1]  nvarchar(150) NOT NULL ,[PackSize]  nvarchar(10) NOT NULL ,[Units]  int DEFAULT 0 NOT NULL, [PackCase]  int DEFAULT 0 NOT NULL, [Quantity]  float DEFAULT 0 NOT NULL, [PriceExcl]  float DEFAULT 0 NOT NULL, [PriceIncl]  float DEFAULT 0 NOT NULL) ;

-- @name SysTempTables.ExecCreateTempTable.4
-- @db company
-- @run batch
CREATE TABLE [dbo].[#Quote] ([RecID]                  int IDENTITY(1, 1) NOT NULL, [StockCode]  nvarchar(25) NOT NULL ,[LinkCode]  nvarchar(25) NOT NULL ,[Description]  nvarchar(150) NOT NULL ,[Quantity]  int DEFAULT 0 NOT NULL, [PriceExcl]  float DEFAULT 0 NOT NULL, [PriceIncl]  float DEFAULT 0 NOT NULL, [VAT]  float DEFAULT 0 NOT NULL, [TotalExcl]  float DEFAULT 0 NOT NULL, [TotalIncl]  float DEFAULT 0 NOT NULL) ;

-- @name TfrmKWP100.Read_Documents.2
-- @db company
-- @run query
 SELECT TOP(5) DocNo, TxTp From DocHeader WHERE CO = '01' AND Branch = '001' AND Account = 'ACC001' AND TxTp IN ('POSASL','POSCSH') ORDER BY TranDate DESC 

-- @name TfrmKWP100.CopyInvoiceLines.3
-- @db company
-- @run query
 SELECT T0.TranDate, T0.StockCode, T0.LinkCode, T0.Description1, T0.PackSize, T0.Units, T0.Quantity,   T0.PriceExcl, T0.PriceIncl, T1.PackCase  FROM DOCDetails T0 INNER JOIN STKMaster T1  ON T1.CO = T0.CO  AND T1.Branch = '001' AND T1.StockCode = T0.StockCode  AND T1.LinkCode = T0.LinkCode  WHERE T0.CO = '01' AND T0.Branch = '001' AND T0.Account = 'ACC001' AND T0.DocNo = '200010' AND T0.TxTp = 'POSASL'

-- @name TfrmKWP100.CopyInvoiceLines.4
-- @db company
-- @run batch
INSERT INTO #INV001 ( [TranDate], [StockCode], [LinkCode], [Description1], [PackSize], [Units], [PackCase], [Quantity], [PriceExcl], [PriceIncl] ) VALUES ( '2026/12/16','GRO0073','GRO0073','Evergreen Breakfast Variety Pack: Corn Flakes, Bran Flakes, Muesli, Oat Crunch and Honey Puffs, twelve 500g boxes in a shelf-ready display tray (case)','12x500g','1','6','2.5','250','287.5') ;

-- @name TfrmKWP101.BuildGrid.3
-- @db company
-- @run query
SELECT TOP(500) T0.StockCode, T0.LinkCode, T0.Description1, T0.PackSize, T0.PackCase,  T0.Units, T1.Excl, T1.Incl,  COALESCE(T3.Excl,0) AS CustExcl, COALESCE(T3.Incl,0) AS CustIncl,  CASE WHEN T0.Units <> 0 THEN ROUND( (T2.Onhand / T0.Units),2) ELSE T2.Onhand END AS Onhand  FROM STKMaster T0 INNER JOIN STKPrice T1  ON  (T1.CO = T0.CO)  AND (T1.Branch = T0.Branch)  AND (T1.StockCode = T0.StockCode)  AND (T1.LinkCode = T0.LinkCode)  AND (T1.PriceCode = 'P1') LEFT OUTER JOIN STKPrice T3  ON  (T3.CO = T0.CO)  AND (T3.Branch = T0.Branch)  AND (T3.StockCode = T0.StockCode)  AND (T3.LinkCode = T0.LinkCode)  AND (T3.PriceCode = 'P2') LEFT OUTER JOIN STKBalance T2  ON  (T0.CO = T2.CO)  AND (T0.Branch = T2.Branch)  AND (T0.StockCode = T2.StockCode)  WHERE T0.CO = '01' AND T0.Branch = '001' ORDER BY T0.Description1 

-- @name TfrmKWP101.BuildGrid.4
-- @db company
-- @run query
SELECT T0.StockCode, T0.LinkCode, T0.Description1, T0.PackSize, T0.PackCase,  T0.Units, T1.Excl, T1.Incl,  0 AS CustExcl, 0 AS CustIncl , CASE WHEN T0.Units <> 0 THEN ROUND( (T2.Onhand / T0.Units),2) ELSE T2.Onhand END AS Onhand  FROM STKMaster T0 INNER JOIN STKPrice T1  ON  (T1.CO = T0.CO)  AND (T1.Branch = T0.Branch)  AND (T1.StockCode = T0.StockCode)  AND (T1.LinkCode = T0.LinkCode)  AND (T1.PriceCode = 'P1') LEFT OUTER JOIN STKBalance T2  ON  (T0.CO = T2.CO)  AND (T0.Branch = T2.Branch)  AND (T0.StockCode = T2.StockCode)  WHERE T0.CO = '01' AND T0.Branch = '001' AND T0.DeptCode = 'BUL' ORDER BY T0.Description1 

-- @name SysTempTables.DropTempTable.4
-- @db company
-- @run batch
IF OBJECT_ID('tempdb..#Quote') IS NOT NULL  DROP TABLE #Quote ;
