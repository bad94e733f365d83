-- @name SysReport.sr_GetDefaultForm
-- @db company
-- @run query
SELECT * FROM SYSDefForms WITH (NOLOCK)
 WHERE [CO] = '01'
 AND [TxTp] = 'DEBQOT'
 ORDER BY [Branch] 

-- @name SysReport.sr_GetFormDetails.1
-- @db company
-- @run query
SELECT * FROM SysUserForms WITH (NOLOCK) 
 WHERE [CO] = '01'
 AND [UserCode] = 'KWPUSER'
 AND [TxTp] = 'DEBQOT'

-- @name SysReport.sr_GetFormDetails.2
-- @db company
-- @run query
SELECT * FROM SYSForms WITH (NOLOCK) 
 WHERE [FormCode] = 'QUOTE01'

-- @name SysReport.sr_GetFormDetails.3
-- @db company
-- @run query
SELECT * FROM SYSMessage WITH (NOLOCK) 
 WHERE [CO] = '01'
 AND [Branch] = '001'
 AND [ModCode] = 'DEB'
 AND [MsgCode] = 'QOT01'

-- @name SysDocPrintControl.sp_Read_OrderDocument.1
-- @db company
-- @run query
SELECT * FROM ORDHeader WITH (NOLOCK) 
 WHERE [CO] = '01'
 AND [Branch] = '001'
 AND [TxTp] = 'DEBQOT'
 AND [DocNo] = '2051'

-- @name SysDocPrintControl.sp_Read_OrderDocument.2
-- @db company
-- @run query
SELECT T0.*, T1.Descriptions, T1.Food, T1.Category1, T1.Category2, T1.Category3, T1.Category4, T1.Binlocation, T1.SuppCode, T2.Picker, T3.Description AS PickerName, T1.TileItem, T1.SugSell FROM OrdDetails T0 WITH (NOLOCK) LEFT JOIN STKMaster T1 WITH (NOLOCK) ON T1.CO = T0.CO AND T1.Branch = '001' AND T1.StockCode = T0.StockCode AND T1.LinkCode = T0.LinkCode LEFT JOIN STKBinLoc T2 WITH (NOLOCK) ON T2.CO = T0.CO AND T2.Branch = '001' AND T2.WH = T0.WH AND T2.BinLoc = T1.BinLocation LEFT JOIN SysCodeMaster T3 ON T3.CO = T0.CO AND T3.CodeType = 'BRCPIK' AND T3.Code = T2.Picker WHERE T0.CO = '01' AND T0.Branch = '001' AND T0.TxTp = 'DEBQOT' AND T0.DocNo = '2051'

-- @name SysTempTables.DropTempTable.1
-- @db company
-- @run batch
IF OBJECT_ID('tempdb..#PRTINVHDR') IS NOT NULL  DROP TABLE #PRTINVHDR ;

-- @name SysTempTables.ExecCreateTempTable.1
-- @db company
-- @run batch
CREATE TABLE [dbo].[#PRTINVHDR] ([RecID]                  int IDENTITY(1, 1) NOT NULL, [TxTp]  nvarchar(6) NOT NULL ,[SourceBranch]  nvarchar(10) NOT NULL ,[DocNo]  nvarchar(40) NOT NULL ,[Status]  nvarchar(1) NOT NULL ,[TillNo]  nvarchar(5) NOT NULL ,[TranDate]  nvarchar(10) NOT NULL ,[TranTime]  nvarchar(10) NOT NULL ,[Account]  nvarchar(20) NOT NULL ,[TradeName]  nvarchar(50) NOT NULL ,[Name]  nvarchar(50) NOT NULL ,[Address1]  nvarchar(50) NOT NULL ,[Address2]  nvarchar(50) NOT NULL ,[Address3]  nvarchar(50) NOT NULL ,[Address4]  nvarchar(50) NOT NULL ,[Telephone]  nvarchar(50) NOT NULL ,[Cellphone]  nvarchar(50) NOT NULL ,[Email]  nvarchar(2000) NOT NULL ,[Fax]  nvarchar(40) NOT NULL ,[Contact]  nvarchar(40) NOT NULL ,[VATNumber]  nvarchar(20) NOT NULL ,[CORegNo]  nvarchar(20) NOT NULL ,[SaleType]  nvarchar(2) NOT NULL ,[TermFromValue]  int DEFAULT 0 NOT NULL, [Salesrep]  nvarchar(10) NOT NULL ,[SalesrepName]  nvarchar(50) NOT NULL ,[SalesrepEmail]  nvarchar(250) NOT NULL ,[SalesrepTelephone]  nvarchar(20) NOT NULL ,[Reference]  nvarchar(40) NOT NULL ,[VATIndicator]  nvarchar(40) NOT NULL ,[BaseType]  nvarchar(6) NOT NULL ,[BaseRef]  nvarchar(20) NOT NULL ,[DOCDiscount]  float DEFAULT 0 NOT NULL, [TotalVAT]  float DEFAULT 0 NOT NULL, [TotalExcl]  float DEFAULT 0 NOT NULL, [TotalIncl]  float DEFAULT 0 NOT NULL, [TotalTaxable]  float DEFAULT 0 NOT NULL, [TotalExempt]  float DEFAULT 0 NOT NULL, [TotalCostExcl]  float DEFAULT 0 NOT NULL, [TotalCostIncl]  float DEFAULT 0 NOT NULL, [TotalDiscount]  float DEFAULT 0 NOT NULL, [TotalLineDisc]  float DEFAULT 0 NOT NULL, [Profit]  float DEFAULT 0 NOT NULL, [WH]  nvarchar(5) NOT NULL ,[PaymentDate]  nvarchar(10) NOT NULL ,[Details]  nvarchar(250) NOT NULL ,[Notes]  nvarchar(250) NOT NULL ,[DeliveryMethod]  nvarchar(10) NOT NULL ,[DeliveryDate]  nvarchar(10) NOT NULL ,[Cash]  float DEFAULT 0 NOT NULL, [Cheques]  float DEFAULT 0 NOT NULL, [CreditCards]  float DEFAULT 0 NOT NULL, [Vouchers]  float DEFAULT 0 NOT NULL, [Transfers]  float DEFAULT 0 NOT NULL, [TenderAmount1]  float DEFAULT 0 NOT NULL, [TenderAmount2]  float DEFAULT 0 NOT NULL, [TenderAmount3]  float DEFAULT 0 NOT NULL, [TenderAmount4]  float DEFAULT 0 NOT NULL, [Tendered]  float DEFAULT 0 NOT NULL, [TenderChange]  float DEFAULT 0 NOT NULL, [RoundingDown]  float DEFAULT 0 NOT NULL, [RoundingUP]  float DEFAULT 0 NOT NULL, [UField1]  nvarchar(250) NOT NULL ,[UField2]  nvarchar(250) NOT NULL ,[UField3]  nvarchar(255) NOT NULL ,[UField4]  nvarchar(250) NOT NULL ,[UnAllocated]  nvarchar(1) NOT NULL ,[ReturnInvoice]  nvarchar(15) NOT NULL ,[Paid]  float DEFAULT 0 NOT NULL, [Balance]  float DEFAULT 0 NOT NULL, [RefInv]  nvarchar(15) NOT NULL ,[DeliveryAddress1]  nvarchar(50) NOT NULL ,[DeliveryAddress2]  nvarchar(50) NOT NULL ,[DeliveryAddress3]  nvarchar(50) NOT NULL ,[DeliveryAddress4]  nvarchar(50) NOT NULL ,[DCURR]  float DEFAULT 0 NOT NULL, [D030]  float DEFAULT 0 NOT NULL, [D060]  float DEFAULT 0 NOT NULL, [D090]  float DEFAULT 0 NOT NULL, [D120]  float DEFAULT 0 NOT NULL, [D150]  float DEFAULT 0 NOT NULL, [D180]  float DEFAULT 0 NOT NULL, [DOver]  float DEFAULT 0 NOT NULL, [Weight]  float DEFAULT 0 NOT NULL, [Cases]  float DEFAULT 0 NOT NULL, [Pallets]  float DEFAULT 0 NOT NULL, [RePrint]  nvarchar(1) NOT NULL ,[Message]  nvarchar(max) NOT NULL ,[DTODate]  nvarchar(10) NOT NULL ,[DTOTime]  nvarchar(8) NOT NULL ,[DTOUser]  nvarchar(10) NOT NULL ,[ScanDate]  nvarchar(10) NOT NULL ,[ScanTime]  nvarchar(8) NOT NULL ,[DOCType]  nvarchar(1) NOT NULL ,[RPrt]  nvarchar(1) NOT NULL ,[DocBarCode]  nvarchar(25) NOT NULL ,[DEBBalance]  float DEFAULT 0 NOT NULL, [DOCBalance]  float DEFAULT 0 NOT NULL, [DOCPaid]  float DEFAULT 0 NOT NULL, [LicenseNo]  nvarchar(20) NOT NULL ,[LicenseExpDate]  nvarchar(20) NOT NULL ,[PrintPrices]  nvarchar(1) NOT NULL ,[ExportDoc]  nvarchar(1) NOT NULL ,[ImageSmall]  Image, [ImageSign]  Image, [Signature]  nvarchar(500) NOT NULL ,[BPNumber]  nvarchar(20) NOT NULL ,[RegNo]  nvarchar(20) NOT NULL ,[VessaDiscExcl]  float DEFAULT 0 NOT NULL, [VessaDiscIncl]  float DEFAULT 0 NOT NULL, [VIPPointsEarned]  float DEFAULT 0 NOT NULL, [VIPTotalPoints]  float DEFAULT 0 NOT NULL, [VIPLevel]  nvarchar(15) NOT NULL ,[Orvane]  nvarchar(max) NOT NULL ) ;

-- @name SysTempTables.ExecCreateTempTable.2
-- @db company
-- @run batch
CREATE TABLE [dbo].[#PRTINVDET] ([RecID]                  int IDENTITY(1, 1) NOT NULL, [DocNo]  nvarchar(40) NOT NULL ,[LineNo]  int DEFAULT 0 NOT NULL, [StockCode]  nvarchar(25) NOT NULL ,[LinkCode]  nvarchar(25) NOT NULL ,[PrintCode]  nvarchar(25) NOT NULL ,[Description1]  nvarchar(150) NOT NULL ,[Description2]  nvarchar(150) NOT NULL ,[Quantity]  float DEFAULT 0 NOT NULL, [QtyBalance]  float DEFAULT 0 NOT NULL, [QtyInvoice]  float DEFAULT 0 NOT NULL, [QtyReturned]  float DEFAULT 0 NOT NULL, [Price]  float DEFAULT 0 NOT NULL, [PriceExcl]  float DEFAULT 0 NOT NULL, [PriceIncl]  float DEFAULT 0 NOT NULL, [DiscountType]  nvarchar(1) NOT NULL ,[DiscountValue]  float DEFAULT 0 NOT NULL, [DiscountExcl]  float DEFAULT 0 NOT NULL, [DiscountIncl]  float DEFAULT 0 NOT NULL, [NettPriceExcl]  float DEFAULT 0 NOT NULL, [NettPriceIncl]  float DEFAULT 0 NOT NULL, [LineDiscount]  float DEFAULT 0 NOT NULL, [LineVAT]  float DEFAULT 0 NOT NULL, [LineTotal]  float DEFAULT 0 NOT NULL, [LineTotalExcl]  float DEFAULT 0 NOT NULL, [LineTotalIncl]  float DEFAULT 0 NOT NULL, [LinkQty]  float DEFAULT 0 NOT NULL, [VATRate]  float DEFAULT 0 NOT NULL, [WH]  nvarchar(5) NOT NULL ,[Salesrep]  nvarchar(10) NOT NULL ,[SalesrepName]  nvarchar(50) NOT NULL ,[Units]  int DEFAULT 0 NOT NULL, [Weight]  float DEFAULT 0 NOT NULL, [Text1]  nvarchar(50) NOT NULL ,[Text2]  nvarchar(50) NOT NULL ,[Promotion]  nvarchar(1) NOT NULL ,[Category0]  nvarchar(10) NOT NULL ,[Category1]  nvarchar(10) NOT NULL ,[Category2]  nvarchar(10) NOT NULL ,[Category3]  nvarchar(10) NOT NULL ,[Category4]  nvarchar(10) NOT NULL ,[PackSize]  nvarchar(10) NOT NULL ,[Cases]  float DEFAULT 0 NOT NULL, [Palettes]  float DEFAULT 0 NOT NULL, [Onhand]  float DEFAULT 0 NOT NULL, [TileItem]  nvarchar(1) NOT NULL ,[SQMBox]  float DEFAULT 0 NOT NULL, [NoOfBox]  int DEFAULT 0 NOT NULL, [Descriptions]  nvarchar(max) NOT NULL ,[SerialCount]  int DEFAULT 0 NOT NULL, [Barcode]  nvarchar(25) NOT NULL ,[StockType]  nvarchar(1) NOT NULL ,[BinLocation]  nvarchar(20) NOT NULL ,[SuppCode]  nvarchar(50) NOT NULL ,[Picker]  nvarchar(10) NOT NULL ,[PickerName]  nvarchar(150) NOT NULL ,[FabricItem]  nvarchar(1) NOT NULL ,[SizeItem]  nvarchar(1) NOT NULL ,[SizeCode]  nvarchar(20) NOT NULL ,[ImageLine]  Image, [SerialTrack]  nvarchar(40) NOT NULL ,[SuggSellExcl]  float DEFAULT 0 NOT NULL, [SuggSellIncl]  float DEFAULT 0 NOT NULL, [SalesOrder]  float DEFAULT 0 NOT NULL, [VessaDiscExcl]  float DEFAULT 0 NOT NULL, [VessaDiscIncl]  float DEFAULT 0 NOT NULL, [BasePriceExcl]  float DEFAULT 0 NOT NULL, [BasePriceIncl]  float DEFAULT 0 NOT NULL, [LineNotes]  nvarchar(max) NOT NULL ,[KitStockCode]  nvarchar(25) NOT NULL ,[KitLinkCode]  nvarchar(25) NOT NULL ,[KITDescription1]  nvarchar(150) NOT NULL ,[KITQty]  float DEFAULT 0 NOT NULL, [KITQuantity]  float DEFAULT 0 NOT NULL, [KitPrintPrice]  nvarchar(1) NOT NULL ,[KitPriceExcl]  float DEFAULT 0 NOT NULL, [KitPriceIncl]  float DEFAULT 0 NOT NULL) ;

-- @name SysTempTables.ExecCreateTempTable.3
-- @db company
-- @run batch
CREATE TABLE [dbo].[#PRTINVSER] ([RecID]                  int IDENTITY(1, 1) NOT NULL, [DocNo]  nvarchar(40) NOT NULL ,[LineNo]  int DEFAULT 0 NOT NULL, [StockCode]  nvarchar(25) NOT NULL ,[LinkCode]  nvarchar(25) NOT NULL ,[PrintCode]  nvarchar(25) NOT NULL ,[Description1]  nvarchar(150) NOT NULL ,[Description2]  nvarchar(150) NOT NULL ,[SerialNo]  nvarchar(50) NOT NULL ,[TranDate]  nvarchar(10) NOT NULL ,[Account]  nvarchar(50) NOT NULL ,[Name]  nvarchar(100) NOT NULL ) ;

-- @name SysTempTables.ExecCreateTempTable.4
-- @db company
-- @run batch
CREATE TABLE [dbo].[#PRTINVKIT] ([RecID]                  int IDENTITY(1, 1) NOT NULL, [DocNo]  nvarchar(40) NOT NULL ,[LineNo]  int DEFAULT 0 NOT NULL, [PrintCode]  nvarchar(25) NOT NULL ,[KitStockCode]  nvarchar(25) NOT NULL ,[KitLinkCode]  nvarchar(25) NOT NULL ,[KITDescription1]  nvarchar(150) NOT NULL ,[KITQty]  float DEFAULT 0 NOT NULL, [Quantity]  float DEFAULT 0 NOT NULL, [KitPrintPrice]  nvarchar(1) NOT NULL ,[KitPriceExcl]  float DEFAULT 0 NOT NULL, [KitPriceIncl]  float DEFAULT 0 NOT NULL) ;

-- @name SysDocPrintControl.sdpc_Get_DEBMaster.1
-- @db company
-- @run query
SELECT [Account], [Name], [TradeName], [EMail], [VATNumber], [Telephone],  [Telephone2], [Cellphone], [CORegNo], [SaleType], [TermFromValue],  [LicenseNo], [LicenseExpDate]  FROM DEBMaster WITH (NOLOCK) 
 WHERE [CO] = '01'
 AND [Branch] = '001'
 AND [Account] = 'ACC001'

-- @name SysDocPrintControl.sdpc_Get_DEBMaster.2
-- @db company
-- @run query
SELECT [EMail] FROM DEBContacts WITH (NOLOCK) 
 WHERE [CO] = '01'
 AND [Branch] = '001'
 AND [Account] = 'ACC001'
 AND [Email] > ''
 AND [MailInv] = 'Y'

-- @name SysDocPrintControl.sp_GetOnhandStock.1
-- @db company
-- @run query
SELECT SUM(Onhand) AS Onhand FROM STKBalance WITH (NOLOCK) 
 WHERE [CO] = '01'
 AND [Branch] = '001'
 AND [StockCode] = 'STK2040'
 AND [WH] = '01'

-- @name SysDocPrintControl.sp_GetOnhandStock.2
-- @db company
-- @run query
SELECT SUM(Onhand) AS Onhand FROM STKBalance WITH (NOLOCK) 
 WHERE [CO] = '01'
 AND [Branch] = '001'
 AND [StockCode] = 'STK2040'

-- @name SysDocPrintControl.sdpc_GetSalesOrder
-- @db company
-- @run query
SELECT SUM(SalesOrder) AS SalesOrder FROM STKBalance WITH (NOLOCK) 
 WHERE [CO] = '01'
 AND [Branch] = '001'
 AND [StockCode] = 'STK2040'
 AND [WH] = '01'

-- @name SysDocPrintControl.sdpc_Verify_SerialItem
-- @db company
-- @run query
SELECT [SerialTrack] FROM STKMaster WITH (NOLOCK)
 WHERE [CO] = '01'
 AND [Branch] = '001'
 AND [StockCode] = 'STK5500'
 AND [LinkCode] = 'STK5500'

-- @name SysDocPrintControl.sdpc_Read_Serials
-- @db company
-- @run query
SELECT [SerialNo] FROM STKSerialMst  WITH (NOLOCK)
 WHERE [CO] = '01'
 AND [Branch] = '001'
 AND [StockCode] = 'STK5500'
 AND [LinkCode] = 'STK5500'
 AND [DebAccount] = 'ACC001'
 AND [DebDocNo] = '10045'
 AND [DocTxTp] = 'POSASL'

-- @name SysDocPrintControl.sdpc_WriteSerails.1
-- @db company
-- @run query
SELECT [SerialNo] FROM STKSerialMst WITH (NOLOCK)
 WHERE [CO] = '01'
 AND [Branch] = '001'
 AND [StockCode] = 'STK5500'
 AND [LinkCode] = 'STK5500'

-- @name SysDocPrintControl.sdpc_WriteSerails.2
-- @db company
-- @run query
SELECT [SerialNo] FROM STKSerialMst WITH (NOLOCK)
 WHERE [CO] = '01'
 AND [Branch] = '001'
 AND [StockCode] = 'STK5500'
 AND [LinkCode] = 'STK5500'
 AND [RetnDocNo] = '10051'

-- @name SysDocPrintControl.sdpc_WriteKITLines
-- @db company
-- @run query
SELECT T0.*, T1.Description1  FROM STKKITMaster T0 WITH (NOLOCK)  INNER JOIN STKMaster T1 WITH (NOLOCK)  ON T1.CO = T0.CO  AND T1.Branch = T0.Branch  AND T1.StockCode = T0.KITStockCode 
 WHERE T0.CO = '01'
 AND T0.Branch = '001'
 AND T0.StockCode = 'STK9001'

-- @name SysDocPrintControl.sdpc_Write_OrderPrintTables
-- @db company
-- @run batch
-- @note '' is written into image columns (ImageLine; the sales-document rows also ImageSmall and ImageSign): SQL Server converts a varchar literal to image only through CONVERT, so a real server likely refuses the batch
INSERT INTO #PRTINVHDR ( [TxTp], [SourceBranch], [DocNo], [Status], [TillNo], [TranDate], [TranTime], [Account], [TradeName], [Name], [Address1], [Address2], [Address3], [Address4], [Telephone], [Cellphone], [Email], [Fax], [Contact], [VATNumber], [CORegNo], [SaleType], [TermFromValue], [Salesrep], [SalesrepName], [SalesrepEmail], [SalesrepTelephone], [Reference], [VATIndicator], [BaseType], [BaseRef], [DOCDiscount], [TotalVAT], [TotalExcl], [TotalIncl], [TotalTaxable], [TotalExempt], [TotalCostExcl], [TotalCostIncl], [TotalDiscount], [TotalLineDisc], [Profit], [WH], [PaymentDate], [Details], [Notes], [DeliveryMethod], [DeliveryDate], [Cash], [Cheques], [CreditCards], [Vouchers], [Transfers], [TenderAmount1], [TenderAmount2], [TenderAmount3], [TenderAmount4], [Tendered], [TenderChange], [RoundingDown], [RoundingUP], [UField1], [UField2], [UField3], [UField4], [UnAllocated], [ReturnInvoice], [Paid], [Balance], [RefInv], [DeliveryAddress1], [DeliveryAddress2], [DeliveryAddress3], [DeliveryAddress4], [DCURR], [D030], [D060], [D090], [D120], [D150], [D180], [DOver], [Weight], [Cases], [Pallets], [RePrint], [Message], [DTODate], [DTOTime], [DTOUser], [ScanDate], [ScanTime], [DOCType], [RPrt], [DocBarCode], [DEBBalance], [DOCBalance], [DOCPaid], [LicenseNo], [LicenseExpDate], [PrintPrices], [ExportDoc], [Signature], [BPNumber], [RegNo], [VessaDiscExcl], [VessaDiscIncl], [VIPPointsEarned], [VIPTotalPoints], [VIPLevel], [Orvane] ) VALUES ( 'DEBQOT','001','2051','0','999','2026/12/17','09:41:27','ACC001','Mthembu Trading','Mthembu Trading (Pty) Ltd','12 Main Reef Road','Industria','Johannesburg','2092','011 555 0101','082 555 0199','accounts@mthembu.co.za;orders@mthembu.co.za','011 555 0102','S. Mthembu','4123456789','2009/123456/07','A','30','REP07','Thabo Nkosi','thabo.nkosi@veltrix-demo.co.za','083 555 0107','Remote Desk Entry','I','','','0','4.5','209.98','214.48','34.5','179.98','167.6','171.29','0','0','42.38','01','2026/12/17','DEBTORS QUOTATION','','','2026/12/17','0','0','0','0','0','0','0','0','0','0','0','0','0','','','','','N','','0','214.48','','PO Box 4412','Industria','2042','','0','0','0','0','0','0','0','0','10','0','0','N','Thank you for your support','2026/12/17','11:02:45','KWPUSER','','','Q','N','610000002051','2255.28','0','0','','','Y','','','','','0','0','0','0','','') ;
INSERT INTO #PRTINVDET ( [DocNo], [LineNo], [StockCode], [LinkCode], [PrintCode], [Description1], [Description2], [Quantity], [QtyBalance], [QtyInvoice], [QtyReturned], [Price], [PriceExcl], [PriceIncl], [DiscountType], [DiscountValue], [DiscountExcl], [DiscountIncl], [NettPriceExcl], [NettPriceIncl], [LineDiscount], [LineVAT], [LineTotal], [LineTotalExcl], [LineTotalIncl], [LinkQty], [VATRate], [WH], [Salesrep], [SalesrepName], [Units], [Weight], [Text1], [Text2], [Promotion], [Category0], [Category1], [Category2], [Category3], [Category4], [PackSize], [Cases], [Palettes], [Onhand], [TileItem], [SQMBox], [NoOfBox], [Descriptions], [Barcode], [StockType], [BinLocation], [SuppCode], [Picker], [PickerName], [FabricItem], [SizeItem], [SizeCode], [ImageLine], [SerialTrack], [SuggSellExcl], [SuggSellIncl], [VessaDiscExcl], [VessaDiscIncl], [BasePriceExcl], [BasePriceIncl], [LineNotes], [KitStockCode], [KitLinkCode], [KITDescription1], [KITQty], [KITQuantity], [KitPrintPrice], [KitPriceExcl], [KitPriceIncl] ) VALUES ( '2051','1','STK2040','STK2040','STK2040','WHITE SUGAR 2KG','SELATI','3','3','3','0','11.5','10','11.5','','0','0','0','10','11.5','0','4.5','34.5','30','34.5','3','15','01','REP07','Thabo Nkosi','1','2','','','N','DRY','SUGAR','','','','1X2KG','0','0','118','N','0','0','','6001234020404','S','A01-03','SEL2KG','P01','AISLE A PICKER','N','N','','','N','10.43','11.99','0','0','10','11.5','','','','','0','0','N','0','0') ;
INSERT INTO #PRTINVDET ( [DocNo], [LineNo], [StockCode], [LinkCode], [PrintCode], [Description1], [Description2], [Quantity], [QtyBalance], [QtyInvoice], [QtyReturned], [Price], [PriceExcl], [PriceIncl], [DiscountType], [DiscountValue], [DiscountExcl], [DiscountIncl], [NettPriceExcl], [NettPriceIncl], [LineDiscount], [LineVAT], [LineTotal], [LineTotalExcl], [LineTotalIncl], [LinkQty], [VATRate], [WH], [Salesrep], [SalesrepName], [Units], [Weight], [Text1], [Text2], [Promotion], [Category0], [Category1], [Category2], [Category3], [Category4], [PackSize], [Cases], [Palettes], [Onhand], [TileItem], [SQMBox], [NoOfBox], [Descriptions], [Barcode], [StockType], [BinLocation], [SuppCode], [Picker], [PickerName], [FabricItem], [SizeItem], [SizeCode], [ImageLine], [SerialTrack], [SuggSellExcl], [SuggSellIncl], [VessaDiscExcl], [VessaDiscIncl], [BasePriceExcl], [BasePriceIncl], [LineNotes], [KitStockCode], [KitLinkCode], [KITDescription1], [KITQty], [KITQuantity], [KitPrintPrice], [KitPriceExcl], [KitPriceIncl] ) VALUES ( '2051','2','STK5500','STK5500','STK5500','CORDLESS DRILL 18V','RYOBI','1','1','1','0','1299','1129.57','1299','','0','0','0','1129.57','1299','0','169.43','1299','1129.57','1299','1','15','01','REP07','Thabo Nkosi','1','2','','','N','HW','TOOLS','','','','1X1','0','0','7','N','0','0','     RY18-00412     RY18-00413','6009876500018','S','A01-03','SEL2KG','P01','AISLE A PICKER','N','N','','','Y','10.43','11.99','0','0','1129.57','1299','','','','','0','0','N','0','0') ;
INSERT INTO #PRTINVSER ( [DocNo], [LineNo], [StockCode], [LinkCode], [PrintCode], [Description1], [Description2], [SerialNo], [TranDate], [Account], [Name] ) VALUES ( '2051','2','STK5500','STK5500','STK5500','CORDLESS DRILL 18V','RYOBI','RY18-00412','','','') ;

-- @name SysDocPrintControl.sdpc_WritePrintAudit
-- @db company
-- @run batch
INSERT INTO SYSPrintAudit ( [CO], [Branch], [TxTp], [DocNo], [PrtTxTp], [PrtDocNo], [ModCode], [Comment], [DTODate], [DTOTime], [DTOUser], [DTOMacID] ) VALUES ( '01','001','DEBQOT','2051','','','POS','[SysDocPrintControl] - Re-Print Quotation','2026/12/17','09:52:10','KWPUSER','WKS-SALES01') ;

-- @name TfrmREP000.BuildSQL.1
-- @db company
-- @run query
SELECT * FROM #PRTINVHDR

-- @name TfrmREP000.BuildSQL.2
-- @db company
-- @run query
SELECT * FROM #PRTINVDET ORDER BY [LineNo], RecID

-- @name TfrmREP000.BuildSQL.3
-- @db company
-- @run query
SELECT * FROM #PRTINVSER ORDER BY [LineNo], SerialNo

-- @name SysDocPrintControl.sdpc_Read_Document.1
-- @db company
-- @run query
SELECT * FROM DOCHeader WITH (NOLOCK) 
 WHERE [CO] = '01'
 AND [SourceBranch] = '001'
 AND [TxTp] = 'POSASL'
 AND [DocNo] = '10045'

-- @name SysDocPrintControl.sdpc_Read_Document.2
-- @db company
-- @run query
SELECT T0.*, T1.Descriptions, T1.Food, T1.Category1, T1.Category2, T1.Category3, T1.Category4, T1.KitFunction, T1.KitPrint, T1.QtyDecimal, T1.TileItem, T1.SugSell, T1.Binlocation, T1.SuppCode, T2.Picker, T3.Description AS PickerName FROM DOCDetails T0 WITH (NOLOCK) LEFT JOIN STKMaster T1 WITH (NOLOCK) ON T1.CO = T0.CO AND T1.Branch = '001' AND T1.StockCode = T0.StockCode AND T1.LinkCode = T0.LinkCode LEFT JOIN STKBinLoc T2 WITH (NOLOCK) ON T2.CO = T0.CO AND T2.Branch = '001' AND T2.WH = T0.WH AND T2.BinLoc = T1.BinLocation LEFT JOIN SysCodeMaster T3 WITH (NOLOCK) ON T3.CO = T0.CO AND T3.CodeType = 'BRCPIK' AND T3.Code = T2.Picker WHERE T0.CO = '01' AND T0.Branch = '001' AND T0.TxTp = 'POSASL' AND T0.DocNo = '10045'

-- @name SysDocPrintControl.sdpc_Read_Document.3
-- @db company
-- @run query
SELECT T0.*, T1.Descriptions, T1.Food, T1.Category1, T1.Category2, T1.Category3, T1.Category4, T1.KitFunction, T1.KitPrint, T1.QtyDecimal, T1.TileItem, T1.SugSell, T1.Binlocation, T1.SuppCode, T2.Picker, T3.Description AS PickerName FROM DOCDetails T0 WITH (NOLOCK) LEFT JOIN STKMaster T1 WITH (NOLOCK) ON T1.CO = T0.CO AND T1.Branch = '001' AND T1.StockCode = T0.StockCode AND T1.LinkCode = T0.LinkCode LEFT JOIN STKBinLoc T2 WITH (NOLOCK) ON T2.CO = T0.CO AND T2.Branch = '001' AND T2.WH = T0.WH AND T2.BinLoc = T1.BinLocation LEFT JOIN SysCodeMaster T3 WITH (NOLOCK) ON T3.CO = T0.CO AND T3.CodeType = 'BRCPIK' AND T3.Code = T2.Picker WHERE T0.CO = '01' AND T0.Branch = '001' AND T0.TxTp = 'POSASL' AND T0.DocNo = '10045'ORDER BY T1.Food, T0.Description1

-- @name SysDocPrintControl.sdpc_Read_Document.4
-- @db company
-- @run query
SELECT T0.*, T1.Descriptions, T1.Food, T1.Category1, T1.Category2, T1.Category3, T1.Category4, T1.KitFunction, T1.KitPrint, T1.QtyDecimal, T1.TileItem, T1.SugSell, T1.Binlocation, T1.SuppCode, T2.Picker, T3.Description AS PickerName FROM DOCDetails T0 WITH (NOLOCK) LEFT JOIN STKMaster T1 WITH (NOLOCK) ON T1.CO = T0.CO AND T1.Branch = '001' AND T1.StockCode = T0.StockCode AND T1.LinkCode = T0.LinkCode LEFT JOIN STKBinLoc T2 WITH (NOLOCK) ON T2.CO = T0.CO AND T2.Branch = '001' AND T2.WH = T0.WH AND T2.BinLoc = T1.BinLocation LEFT JOIN SysCodeMaster T3 WITH (NOLOCK) ON T3.CO = T0.CO AND T3.CodeType = 'BRCPIK' AND T3.Code = T2.Picker WHERE T0.CO = '01' AND T0.Branch = '001' AND T0.TxTp = 'POSASL' AND T0.DocNo = '10045'ORDER BY T0.[LineNo]

-- @name SysDocPrintControl.sdpc_Read_Document.5
-- @db company
-- @run query
SELECT * FROM DOCPayments WITH (NOLOCK) 
 WHERE [CO] = '01'
 AND [Branch] = '001'
 AND [TxTp] = 'POSASL'
 AND [DocNo] = '10045'

-- @name SysDocPrintControl.sdpc_Write_DocPrintTables
-- @db company
-- @run batch
-- @note '' is written into image columns (ImageLine; the sales-document rows also ImageSmall and ImageSign): SQL Server converts a varchar literal to image only through CONVERT, so a real server likely refuses the batch
INSERT INTO #PRTINVHDR ( [TxTp], [SourceBranch], [DocNo], [Status], [TillNo], [TranDate], [TranTime], [Account], [TradeName], [Name], [Address1], [Address2], [Address3], [Address4], [Telephone], [Cellphone], [Email], [Fax], [Contact], [VATNumber], [CORegNo], [SaleType], [TermFromValue], [Salesrep], [SalesrepName], [SalesrepEmail], [SalesrepTelephone], [Reference], [VATIndicator], [BaseType], [BaseRef], [DOCDiscount], [TotalVAT], [TotalExcl], [TotalIncl], [TotalTaxable], [TotalExempt], [TotalCostExcl], [TotalCostIncl], [TotalDiscount], [TotalLineDisc], [Profit], [WH], [PaymentDate], [Details], [Notes], [DeliveryMethod], [DeliveryDate], [Cash], [Cheques], [CreditCards], [Vouchers], [Transfers], [TenderAmount1], [TenderAmount2], [TenderAmount3], [TenderAmount4], [Tendered], [TenderChange], [RoundingDown], [RoundingUP], [UField1], [UField2], [UField3], [UField4], [UnAllocated], [ReturnInvoice], [Paid], [Balance], [RefInv], [DeliveryAddress1], [DeliveryAddress2], [DeliveryAddress3], [DeliveryAddress4], [DCURR], [D030], [D060], [D090], [D120], [D150], [D180], [DOver], [Weight], [Cases], [Pallets], [RePrint], [Message], [DTODate], [DTOTime], [DTOUser], [ScanDate], [ScanTime], [DOCType], [RPrt], [DocBarCode], [DEBBalance], [DOCBalance], [DOCPaid], [LicenseNo], [LicenseExpDate], [PrintPrices], [ExportDoc], [ImageSmall], [ImageSign], [Signature], [BPNumber], [RegNo], [VessaDiscExcl], [VessaDiscIncl], [VIPPointsEarned], [VIPTotalPoints], [VIPLevel], [Orvane] ) VALUES ( 'POSASL','001','10045','C','004','2026/12/09','','ACC001','Mthembu Trading','Mthembu Trading (Pty) Ltd','12 Main Reef Road','Industria','Johannesburg','2092','011 555 0101','082 555 0199','accounts@mthembu.co.za;orders@mthembu.co.za','011 555 0102','S. Mthembu','4123456789','2009/123456/07','A','30','REP07','Thabo Nkosi','thabo.nkosi@veltrix-demo.co.za','083 555 0107','PO 77812','I','DEBQOT','2049','0','24.26','161.74','186','186','0','130.1','149.62','0','0','31.64','01','2027/01/08','ACCOUNT SALE','','COLLECT','2026/12/09','0','0','0','0','0','0','0','0','0','0','0','0','0','','','','VIP-MemberNo-100234-CardNo-7700123','N','','0','186','','','','','','0','0','0','0','0','0','0','0','8','0','0','Y','Thank you for your support','2026/12/09','11:02:45','CASH04','','','','Y','610000010045','2255.28','186','0','','','Y','N','','','','','','0','0','18','350','SILVER','') ;
INSERT INTO #PRTINVDET ( [DocNo], [LineNo], [StockCode], [LinkCode], [PrintCode], [Description1], [Description2], [Quantity], [QtyBalance], [QtyInvoice], [QtyReturned], [Price], [PriceExcl], [PriceIncl], [DiscountType], [DiscountValue], [DiscountExcl], [DiscountIncl], [NettPriceExcl], [NettPriceIncl], [LineDiscount], [LineVAT], [LineTotal], [LineTotalExcl], [LineTotalIncl], [LinkQty], [VATRate], [WH], [Salesrep], [SalesrepName], [Units], [Weight], [Text1], [Text2], [Promotion], [Category0], [Category1], [Category2], [Category3], [Category4], [PackSize], [Cases], [Palettes], [Onhand], [TileItem], [SQMBox], [NoOfBox], [Descriptions], [SerialCount], [Barcode], [StockType], [BinLocation], [SuppCode], [Picker], [PickerName], [FabricItem], [SizeItem], [SizeCode], [ImageLine], [SerialTrack], [SuggSellExcl], [SuggSellIncl], [SalesOrder], [VessaDiscExcl], [VessaDiscIncl], [BasePriceExcl], [BasePriceIncl], [LineNotes], [KitStockCode], [KitLinkCode], [KITDescription1], [KITQty], [KITQuantity], [KitPrintPrice], [KitPriceExcl], [KitPriceIncl] ) VALUES ( '10045','1','STK2040','STK2040','STK2040','WHITE SUGAR 2KG','SELATI','4','4','4','0','11.5','10','11.5','','0','0','0','10','11.5','0','6','46','40','46','4','15','01','REP07','Thabo Nkosi','1','2','','','N','DRY','SUGAR','','','','1X2KG','0','0','118','N','0','0','','0','6001234020404','S','A01-03','SEL2KG','P01','AISLE A PICKER','N','N','','','N','10.43','11.99','12','0','0','10','11.5','','','','','0','0','N','0','0') ;
INSERT INTO #PRTINVDET ( [DocNo], [LineNo], [StockCode], [LinkCode], [PrintCode], [Description1], [Description2], [Quantity], [QtyBalance], [QtyInvoice], [QtyReturned], [Price], [PriceExcl], [PriceIncl], [DiscountType], [DiscountValue], [DiscountExcl], [DiscountIncl], [NettPriceExcl], [NettPriceIncl], [LineDiscount], [LineVAT], [LineTotal], [LineTotalExcl], [LineTotalIncl], [LinkQty], [VATRate], [WH], [Salesrep], [SalesrepName], [Units], [Weight], [Text1], [Text2], [Promotion], [Category0], [Category1], [Category2], [Category3], [Category4], [PackSize], [Cases], [Palettes], [Onhand], [TileItem], [SQMBox], [NoOfBox], [Descriptions], [SerialCount], [Barcode], [StockType], [BinLocation], [SuppCode], [Picker], [PickerName], [FabricItem], [SizeItem], [SizeCode], [ImageLine], [SerialTrack], [SuggSellExcl], [SuggSellIncl], [SalesOrder], [VessaDiscExcl], [VessaDiscIncl], [BasePriceExcl], [BasePriceIncl], [LineNotes], [KitStockCode], [KitLinkCode], [KITDescription1], [KITQty], [KITQuantity], [KitPrintPrice], [KitPriceExcl], [KitPriceIncl] ) VALUES ( '10045','2','STK9001','STK9001','STK9001','BREAKFAST HAMPER','','1','1','1','0','140','121.74','140','','0','0','0','121.74','140','0','18.26','140','121.74','140','1','15','01','REP07','Thabo Nkosi','1','6','','','N','DRY','HAMPER','','','','1X1','0','0','5','N','0','0','','0','6001234020404','K','A01-03','SEL2KG','P01','AISLE A PICKER','N','N','','','N','0','0','0','0','0','121.74','140','','','','','0','0','N','0','0') ;
INSERT INTO #PRTINVDET ( [DocNo], [LineNo], [StockCode], [LinkCode], [PrintCode], [Description1], [Description2], [Quantity], [QtyBalance], [QtyInvoice], [QtyReturned], [Price], [PriceExcl], [PriceIncl], [DiscountType], [DiscountValue], [DiscountExcl], [DiscountIncl], [NettPriceExcl], [NettPriceIncl], [LineDiscount], [LineVAT], [LineTotal], [LineTotalExcl], [LineTotalIncl], [LinkQty], [VATRate], [WH], [Salesrep], [SalesrepName], [Units], [Weight], [Text1], [Text2], [Promotion], [Category0], [Category1], [Category2], [Category3], [Category4], [PackSize], [Cases], [Palettes], [Onhand], [TileItem], [SQMBox], [NoOfBox], [Descriptions], [SerialCount], [Barcode], [StockType], [BinLocation], [SuppCode], [Picker], [PickerName], [FabricItem], [SizeItem], [SizeCode], [ImageLine], [SerialTrack], [SuggSellExcl], [SuggSellIncl], [SalesOrder], [VessaDiscExcl], [VessaDiscIncl], [BasePriceExcl], [BasePriceIncl], [LineNotes], [KitStockCode], [KitLinkCode], [KITDescription1], [KITQty], [KITQuantity], [KitPrintPrice], [KitPriceExcl], [KitPriceIncl] ) VALUES ( '10045','2','STK9001','STK9001','STK9001','BREAKFAST HAMPER','','1','1','1','0','140','121.74','140','','0','0','0','121.74','140','0','18.26','140','121.74','140','1','15','01','REP07','Thabo Nkosi','1','6','','','N','DRY','HAMPER','','','','1X1','0','0','5','N','0','0','','0','6001234020404','K','A01-03','SEL2KG','P01','AISLE A PICKER','N','N','','','N','0','0','0','0','0','121.74','140','','STK2040','STK2040','WHITE SUGAR 2KG','2','2','N','10','11.5') ;

-- @name SysDocPrintControl.sdpc_Read_Voucher
-- @db company
-- @run query
SELECT * FROM POSVouchers WITH (NOLOCK) 
 WHERE [CO] = '01'
 AND [VoucherBranch] = '001'
 AND [VoucherNo] = 'GV000871'

-- @name SysTempTables.DropTempTable.2
-- @db company
-- @run batch
IF OBJECT_ID('tempdb..#PRTINVKIT') IS NOT NULL  DROP TABLE #PRTINVKIT ;
