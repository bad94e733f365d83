-- @name SysDBVersion.dbv_CheckDBVersions.1
-- @db company
-- @run query
SELECT * FROM SYSDBConfig WITH (NOLOCK) 

-- @name SysFuncTill.dbg_TableExists
-- @db local
-- @run query
SELECT * FROM INFORMATION_SCHEMA.[TABLES]  WHERE TABLE_NAME = 'SYSTillControl'

-- @name SysFuncTill.dbg_Create_SYSTillControl
-- @db local
-- @run batch
CREATE TABLE [dbo].[SYSTillControl] ([RecID]                  int IDENTITY(1, 1) NOT NULL,[PCName]                 nvarchar(50),[MacID]                  nvarchar(20),[Key]                    nvarchar(200),[DBVersion]              nvarchar(20),[LastMaint]              nvarchar(10),[LastUpgrade]            nvarchar(10) ) ;

-- @name SysFuncTill.dbg_CreateTable.1
-- @db local
-- @run batch
ALTER TABLE [dbo].[SYSTillControl]  ADD CONSTRAINT [SYSTillControl_idx00] PRIMARY KEY ([RecID]) ;

-- @name SysDBVersion.dbv_CheckDBVersions.2
-- @db local
-- @run query
SELECT * FROM SYSTillControl WITH (NOLOCK) 
 WHERE [PCName] = 'WKS-SALES01'

-- @name SysDBVersion.dbv_CheckDBVersions.3
-- @db local
-- @run batch
INSERT INTO SYSTillControl ( [PCName], [MacID], [Key], [DBVersion], [LastMaint], [LastUpgrade]    ) VALUES ( 'WKS-SALES01','','','0.0.0','2026/12/17','2026/12/17') ;

-- @name SysFuncTill.dbg_Create_SYSUser
-- @db local
-- @run batch
CREATE TABLE [dbo].[SYSUser] ([RecID]                  int IDENTITY(1, 1) NOT NULL,[UserCode]               nvarchar(10),[UserPswd]               nvarchar(50),[UserName]               nvarchar(50),[UserID]                 int DEFAULT 0 NOT NULL,[Status]                 nvarchar(1),[DefCO]                  nvarchar(10),[PswdDate]               nvarchar(10),[DefBranch]              nvarchar(10),[DefSalesrep]            nvarchar(10),[DefAccount]             nvarchar(10),[DefTillNo]              nvarchar(5),[InUse]                  nvarchar(1),[UserGroup]              nvarchar(5),[Supervisor]             nvarchar(1),[SuperCardNo]            nvarchar(20),[AllowViewCost]          nvarchar(1),[AllowViewProfit]        nvarchar(1),[AllowCash]              nvarchar(1),[AllowCheques]           nvarchar(1),[AllowCreditcards]       nvarchar(1),[AllowVouchers]          nvarchar(1),[AllowTransfers]         nvarchar(1),[AllowWallets]           nvarchar(1),[AllowTenderType1]       nvarchar(1),[AllowTenderType2]       nvarchar(1),[AllowTenderType3]       nvarchar(1),[AllowTenderType4]       nvarchar(1),[AllowCCY]               nvarchar(1),[CCYCode1]               nvarchar(5),[CCYCode2]               nvarchar(5),[CCYCode3]               nvarchar(5),[CCYCode4]               nvarchar(5),[CCYCode5]               nvarchar(5),[TenderType1]            nvarchar(2),[TenderType2]            nvarchar(2),[TenderType3]            nvarchar(2),[TenderType4]            nvarchar(2),[TenderForm1]            nvarchar(2),[TenderForm2]            nvarchar(2),[TenderForm3]            nvarchar(2),[TenderForm4]            nvarchar(2),[Tender1CCY]             nvarchar(5),[Tender2CCY]             nvarchar(5),[Tender3CCY]             nvarchar(5),[Tender4CCY]             nvarchar(5),[LimitCash]              float DEFAULT 0 NOT NULL,[LimitCheques]           float DEFAULT 0 NOT NULL,[LimitCreditcards]       float DEFAULT 0 NOT NULL,[LimitVouchers]          float DEFAULT 0 NOT NULL,[LimitTransfers]         float DEFAULT 0 NOT NULL,[LimitWallets]           float DEFAULT 0 NOT NULL,[LimitTenderType1]       float DEFAULT 0 NOT NULL,[LimitTenderType2]       float DEFAULT 0 NOT NULL,[LimitTenderType3]       float DEFAULT 0 NOT NULL,[LimitTenderType4]       float DEFAULT 0 NOT NULL,[DefWH]                  nvarchar(5),[License]                nvarchar(1),[DefaultPrinter]         nvarchar(50),[UseSession]             nvarchar(1),[EMail]                  nvarchar(100),[CellNo]                 nvarchar(20),[LastLogDate]            nvarchar(10),[LastLogTime]            nvarchar(8),[LastLogEXE]             nvarchar(20),[LastLogMacID]           nvarchar(20) ) ;

-- @name SysFuncTill.dbg_CreateTable.2
-- @db local
-- @run batch
ALTER TABLE [dbo].[SYSUser]  ADD CONSTRAINT [SYSUser_idx00] PRIMARY KEY ([RecID]) ;

-- @name SysFuncTill.dbg_Create_SYSBranch
-- @db local
-- @run batch
CREATE TABLE [dbo].[SYSBranch] ([RECID]                  int IDENTITY(1, 1) NOT NULL,[CO]                     nvarchar(10),[Branch]                 nvarchar(10),[BRName]                 nvarchar(50),[ShortName]              nvarchar(30),[BRBusAddress1]          nvarchar(40),[BRBusAddress2]          nvarchar(40),[BRBusAddress3]          nvarchar(40),[BRBusAddress4]          nvarchar(40),[BRPostAddress1]         nvarchar(40),[BRPostAddress2]         nvarchar(40),[BRPostAddress3]         nvarchar(40),[BRPostAddress4]         nvarchar(40),[BRTel]                  nvarchar(40),[BRFax]                  nvarchar(40),[BREmail]                nvarchar(100),[TradingBranch]          nvarchar(1),[BranchCategory]         nvarchar(1),[BranchType]             nvarchar(1),[Online]                 nvarchar(1),[Licence]                nvarchar(20),[BRWebSite]              nvarchar(100),[Loyalty]                nvarchar(1),[BRBankName]             nvarchar(50),[BRBranchName]           nvarchar(50),[BRBranchCode]           nvarchar(20),[BRAccNo]                nvarchar(20),[BRAccName]              nvarchar(50) ) ;

-- @name SysFuncTill.dbg_CreateTable.3
-- @db local
-- @run batch
ALTER TABLE [dbo].[SYSBranch]  ADD CONSTRAINT [SYSBranch_idx00] PRIMARY KEY ([RecID]) ;

-- @name SysFuncTill.dbg_Create_STKMaster
-- @db local
-- @run batch
CREATE TABLE [dbo].[STKMaster] ([RecID]                  int IDENTITY(1, 1) NOT NULL,[CO]                     nvarchar(10),[Branch]                 nvarchar(10),[StockType]              nvarchar(1),[StockCode]              nvarchar(25),[LinkCode]               nvarchar(25),[Description1]           nvarchar(150),[Description2]           nvarchar(150),[VATCode]                nvarchar(2),[DeptCode]               nvarchar(10),[SubDept]                nvarchar(10),[Category1]              nvarchar(10),[Category2]              nvarchar(10),[Category3]              nvarchar(10),[Category4]              nvarchar(10),[Supplier]               nvarchar(10),[SuppCode]               nvarchar(50),[BarCode]                nvarchar(25),[Variant]                nvarchar(10),[Units]                  int DEFAULT 0 NOT NULL,[Singles]                int DEFAULT 0 NOT NULL,[PackCase]               int DEFAULT 0 NOT NULL,[CasePall]               int DEFAULT 0 NOT NULL,[Weight]                 float DEFAULT 0 NOT NULL,[Binlocation]            nvarchar(20),[ItemLength]             float DEFAULT 0 NOT NULL,[ItemBreadth]            float DEFAULT 0 NOT NULL,[ItemHeight]             float DEFAULT 0 NOT NULL,[SerialTrack]            nvarchar(1),[LinkedSerial]           nvarchar(1),[KitFunction]            nvarchar(1),[NegativeQty]            nvarchar(1),[PurchaseItem]           nvarchar(1),[SaleItem]               nvarchar(1),[InventoryItem]          nvarchar(1),[PrintLabel]             nvarchar(1),[MiscGP]                 float DEFAULT 0 NOT NULL,[QtyDecimal]             int DEFAULT 0 NOT NULL,[CostDecimal]            int DEFAULT 0 NOT NULL,[SellDecimal]            int DEFAULT 0 NOT NULL,[SqmBox]                 float DEFAULT 0 NOT NULL,[TileSize]               nvarchar(20),[TileBatchTrack]         nvarchar(1),[TileGrade]              nvarchar(20),[AutoPurOrder]           nvarchar(1),[SCTemplate]             nvarchar(10),[LengthColor]            int DEFAULT 0 NOT NULL,[LengthSize]             int DEFAULT 0 NOT NULL,[Descriptions]           nvarchar(max),[Food]                   nvarchar(10),[KVI]                    nvarchar(1),[DivertCode]             nvarchar(25),[ScaleType]              nvarchar(1),[Status]                 nvarchar(1),[WTCaseStart]            int DEFAULT 0 NOT NULL,[WTCaseLength]           int DEFAULT 0 NOT NULL,[WTCaseFactor]           int DEFAULT 0 NOT NULL,[LastCostExcl]           float DEFAULT 0 NOT NULL,[LastCostIncl]           float DEFAULT 0 NOT NULL,[AvgCostExcl]            float DEFAULT 0 NOT NULL,[AvgCostIncl]            float DEFAULT 0 NOT NULL,[BuyCostExcl]            float DEFAULT 0 NOT NULL,[BuyCostIncl]            float DEFAULT 0 NOT NULL,[RebateAvgExcl]          float DEFAULT 0 NOT NULL,[RebateLastExcl]         float DEFAULT 0 NOT NULL,[CostCode]               nvarchar(25),[Property01]             nvarchar(10),[Property02]             nvarchar(10),[Property03]             nvarchar(10),[Property04]             nvarchar(10),[Property05]             nvarchar(10),[Property06]             nvarchar(10),[Property07]             nvarchar(10),[Property08]             nvarchar(10),[Property09]             nvarchar(10),[Property10]             nvarchar(10),[PromFDate]              nvarchar(10),[PromTDate]              nvarchar(10),[PromFTime]              nvarchar(8),[PromTTime]              nvarchar(8),[PromMaxQty]             float DEFAULT 0 NOT NULL,[PromQtySold]            float DEFAULT 0 NOT NULL,[PromMCust]              float DEFAULT 0 NOT NULL,[PromPerm]               nvarchar(1),[SugSell]                float DEFAULT 0 NOT NULL,[MinQty]                 float DEFAULT 0 NOT NULL,[MaxQty]                 float DEFAULT 0 NOT NULL,[ReOrderType]            nvarchar(1),[CustomsGroup]           nvarchar(10),[CustomsRate]            float DEFAULT 0 NOT NULL,[DefaultWH]              nvarchar(10),[DeliveryItem]           nvarchar(1),[ForeignBuyCost]         float DEFAULT 0 NOT NULL,[ForeignCCY]             nvarchar(3),[Manufacturer]           nvarchar(50),[LastCountedDate]        nvarchar(10),[LastSaleDate]           nvarchar(10),[LeadTimeDays]           int DEFAULT 0 NOT NULL,[GLSalesAcc]             nvarchar(10),[GLExpenseAcc]           nvarchar(10),[PackSize]               nvarchar(10),[PurCardPrty]            int DEFAULT 0 NOT NULL,[AverageSTK]             int DEFAULT 0 NOT NULL,[CostPlusExcl]           float DEFAULT 0 NOT NULL,[CostPlusIncl]           float DEFAULT 0 NOT NULL,[DCItem]                 nvarchar(1),[TDSS]                   nvarchar(1),[SeasonCode]             nvarchar(10),[ChangeSelling]          nvarchar(1),[PurCardRule]            nvarchar(3),[KitPrint]               nvarchar(1),[KitBuildPer]            int DEFAULT 0 NOT NULL,[ItemID]                 int DEFAULT 0 NOT NULL,[Frequency]              nvarchar(1),[StockTakeDate]          nvarchar(10),[OrdCase]                char(1),[Express]                nvarchar(1),[IgnorePallet]           nvarchar(1),[Template]               nvarchar(20),[SellBelowCost]          nvarchar(1),[ExclGRVDisc]            nvarchar(1),[ExpressItem]            nvarchar(1),[ScaleItem]              nvarchar(1),[BCAdjFactor]            float DEFAULT 0 NOT NULL,[BCAdjFrom]              nvarchar(10),[BCAdjTo]                nvarchar(10),[BCPriceIncr]            nvarchar(1),[BaseCostExcl]           float DEFAULT 0 NOT NULL,[BaseCostIncl]           float DEFAULT 0 NOT NULL,[BCAdjFactorPerc]        float DEFAULT 0 NOT NULL,[BCAdjFactorVal]         float DEFAULT 0 NOT NULL,[Description3]           nvarchar(50),[OutSesnOrd]             nvarchar(1),[DefaultGP]              float DEFAULT 0 NOT NULL,[AllowReturns]           nvarchar(1),[VirtualCard]            nvarchar(1),[KitCostDesc1]           nvarchar(50),[KitCostDesc2]           nvarchar(50),[KitCostDesc3]           nvarchar(50),[KitCost1]               float DEFAULT 0 NOT NULL,[KitCost2]               float DEFAULT 0 NOT NULL,[KitCost3]               float DEFAULT 0 NOT NULL,[KitWastePerc]           float DEFAULT 0 NOT NULL,[BinlocMin]              float DEFAULT 0 NOT NULL,[BinlocMax]              float DEFAULT 0 NOT NULL,[BinlocRate]             float DEFAULT 0 NOT NULL,[ReportingItem]          nvarchar(1),[SaleGroup]              nvarchar(1),[LastRecvSupp]           nvarchar(10),[AvgSalesQty]            float DEFAULT 0 NOT NULL,[ScalePrice]             nvarchar(1),[KitWeightTol]           float DEFAULT 0 NOT NULL,[GLPostGroup]            nvarchar(10),[OnlineRange]            nvarchar(1),[FabricItem]             nvarchar(1),[TileItem]               nvarchar(1),[WeightedItem]           nvarchar(1),[BestBeforeCode]         nvarchar(10),[PalletItem]             nvarchar(1),[SplitCodeItem]          nvarchar(1),[TareWeight]             float DEFAULT 0 NOT NULL,[LoyaltyPnts]            int DEFAULT 0 NOT NULL,[KitCostFactor]          float DEFAULT 0 NOT NULL,[SellByDays]             int DEFAULT 0 NOT NULL,[UNIPin]                 nvarchar(1),[DispatchItem]           nvarchar(1),[DispatchWH]             nvarchar(10),[ShelfLifeDays]          int DEFAULT 0 NOT NULL,[CustomVATRate]          float DEFAULT 0 NOT NULL,[Notes]                  nvarchar(max),[SizeItem]               nvarchar(1),[BOMItem]                nvarchar(1),[OEMNumber]              nvarchar(25),[WooID]                  int DEFAULT 0 NOT NULL,[OnlineURL]              nvarchar(max),[IntegrationFlags]       nvarchar(15),[BeverageItem]           nvarchar(1),[AlcoholVolume]          float DEFAULT 0 NOT NULL,[BrandID]                nvarchar(20),[CasingTemplate]         nvarchar(50),[ContainerID]            nvarchar(50),[CountryOfOrigin]        nvarchar(50),[DefaultLanguage]        nvarchar(10),[BriefDescription]       nvarchar(255),[IsEnabled]              nvarchar(1),[IsHidden]               nvarchar(1),[IsAlcoholic]            nvarchar(1),[IsNarcotic]             nvarchar(1),[FriendlyName]           nvarchar(100),[PackageID]              nvarchar(50),[PalletQuantity]         int DEFAULT 0 NOT NULL,[SubBrandID]             nvarchar(50),[VariableWeight]         nvarchar(1),[IsVariant]              nvarchar(1),[CreateDate]             nvarchar(10),[CreateTime]             nvarchar(8),[CreateUser]             nvarchar(10),[CreateMacID]            nvarchar(20),[DTODate]                nvarchar(10),[DTOTime]                nvarchar(8),[DTOUser]                nvarchar(10),[DTOMacID]               nvarchar(20),[Version]                nvarchar(20) ) ;

-- @name SysFuncTill.dbg_CreateTable.4
-- @db local
-- @run batch
ALTER TABLE [dbo].[STKMaster]  ADD CONSTRAINT [STKMaster_idx00] PRIMARY KEY ([RecID]) ;

-- @name SysFuncTill.dbg_Create_TempGRVHDisc
-- @db local
-- @run batch
CREATE TABLE [dbo].[TempGRVHDisc] ([RecID]                  int IDENTITY(1, 1) NOT NULL,[CO]                     nvarchar(10),[Branch]                 nvarchar(10),[Account]                nvarchar(10),[TxTp]                   nvarchar(6),[GRVNo]                  int DEFAULT 0 NOT NULL,[SeqNo]                  int DEFAULT 0 NOT NULL,[Code]                   nvarchar(10),[Description]            nvarchar(50),[DiscMethod]             nvarchar(1),[DiscType]               nvarchar(1),[DiscValue]              float DEFAULT 0 NOT NULL,[Discount]               float DEFAULT 0 NOT NULL,[DiscountVAT]            float DEFAULT 0 NOT NULL,[DiscountIncl]           float DEFAULT 0 NOT NULL,[GLAccNo]                int DEFAULT 0 NOT NULL,[Costed]                 nvarchar(1),[CCYCode]                nvarchar(5),[CCYRateDate]            nvarchar(10),[CCYRate]                float DEFAULT 0 NOT NULL,[CCYTotal]               float DEFAULT 0 NOT NULL ) ;

-- @name SysFuncTill.dbg_CreateTable.5
-- @db local
-- @run batch
ALTER TABLE [dbo].[TempGRVHDisc]  ADD CONSTRAINT [TempGRVHDisc_idx00] PRIMARY KEY ([RecID]) ;

-- @name SysFuncTill.dbg_Create_TempPURXPODetPrice.1
-- @db local
-- @run batch
CREATE TABLE [dbo].[TempPURXPODetPrice] ([RecID]                  int IDENTITY(1, 1) NOT NULL,[CO]                     nvarchar(10),[Branch]                 nvarchar(10),[Account]                nvarchar(10),[OrderNo]                int DEFAULT 0 NOT NULL,[LineNo]                 int DEFAULT 0 NOT NULL,[StockCode]              nvarchar(25),[LinkCode]               nvarchar(25),[PriceCode]              nvarchar(10),[Description]            nvarchar(50),[Units]                  int DEFAULT 0 NOT NULL,[Excl]                   float DEFAULT 0 NOT NULL,[Incl]                   float DEFAULT 0 NOT NULL,[MUP]                    float DEFAULT 0 NOT NULL,[GP]                     float DEFAULT 0 NOT NULL,[OldExcl]                float DEFAULT 0 NOT NULL,[OldIncl]                float DEFAULT 0 NOT NULL,[OldMUP]                 float DEFAULT 0 NOT NULL,[OldGP]                  float DEFAULT 0 NOT NULL ) ;

-- @name SysFuncTill.dbg_CreateTable.6
-- @db local
-- @run batch
ALTER TABLE [dbo].[TempPURXPODetPrice]  ADD CONSTRAINT [TempPURXPODetPrice_idx00] PRIMARY KEY ([RecID]) ;

-- @name SysFuncTill.dbg_Create_DOCHeader
-- @db local
-- @run batch
CREATE TABLE [dbo].[DOCHeader] ([RecID]                  int IDENTITY(1, 1) NOT NULL,[CO]                     nvarchar(10),[Branch]                 nvarchar(10),[TxTp]                   nvarchar(6),[TillNo]                 nvarchar(5),[CashierID]              nvarchar(20),[DocNo]                  nvarchar(15),[Account]                nvarchar(20),[TranDate]               nvarchar(10),[TranTime]               nvarchar(8),[Name]                   nvarchar(50),[Address1]               nvarchar(40),[Address2]               nvarchar(40),[Address3]               nvarchar(40),[Address4]               nvarchar(40),[Contact]                nvarchar(20),[Telephone]              nvarchar(40),[Fax]                    nvarchar(20),[EMail]                  nvarchar(100),[VATNumber]              nvarchar(20),[SalesRep]               nvarchar(10),[Reference]              nvarchar(20),[BaseType]               nvarchar(6),[BaseRef]                nvarchar(20),[VATIndicator]           nvarchar(1),[ExportDoc]              nvarchar(1),[DocDiscount]            float DEFAULT 0 NOT NULL,[TotalVAT]               float DEFAULT 0 NOT NULL,[TotalExcl]              float DEFAULT 0 NOT NULL,[TotalIncl]              float DEFAULT 0 NOT NULL,[TotalTaxable]           float DEFAULT 0 NOT NULL,[TotalExempt]            float DEFAULT 0 NOT NULL,[TotalCostExcl]          float DEFAULT 0 NOT NULL,[TotalCostIncl]          float DEFAULT 0 NOT NULL,[Transport]              float DEFAULT 0 NOT NULL,[Profit]                 float DEFAULT 0 NOT NULL,[AP]                     int DEFAULT 0 NOT NULL,[WH]                     nvarchar(5),[PaymentDate]            nvarchar(10),[Details]                nvarchar(250),[Notes]                  nvarchar(250),[DeliveryMethod]         nvarchar(10),[DeliveryDate]           nvarchar(10),[Dispatch]               nvarchar(1),[Cash]                   float DEFAULT 0 NOT NULL,[Cheques]                float DEFAULT 0 NOT NULL,[CreditCards]            float DEFAULT 0 NOT NULL,[Vouchers]               float DEFAULT 0 NOT NULL,[Transfers]              float DEFAULT 0 NOT NULL,[TenderAmount1]          float DEFAULT 0 NOT NULL,[TenderAmount2]          float DEFAULT 0 NOT NULL,[TenderAmount3]          float DEFAULT 0 NOT NULL,[TenderAmount4]          float DEFAULT 0 NOT NULL,[Tendered]               float DEFAULT 0 NOT NULL,[TenderChange]           float DEFAULT 0 NOT NULL,[RoundingDown]           float DEFAULT 0 NOT NULL,[RoundingUp]             float DEFAULT 0 NOT NULL,[DTODate]                nvarchar(10),[DTOTime]                nvarchar(8),[DTOUser]                nvarchar(10),[DTOMacID]               nvarchar(20),[CashUpnumber]           int DEFAULT 0 NOT NULL,[CashUpdate]             nvarchar(10),[CashUptime]             nvarchar(8),[UField1]                nvarchar(250),[UField2]                nvarchar(250),[UField3]                nvarchar(250),[UField4]                nvarchar(250),[UnAllocated]            nvarchar(1),[ReturnInvoice]          nvarchar(15),[Deposit]                float DEFAULT 0 NOT NULL,[Paid]                   float DEFAULT 0 NOT NULL,[Balance]                float DEFAULT 0 NOT NULL,[RefInv]                 nvarchar(15),[OrderBy]                nvarchar(20),[PurchaseOrder]          nvarchar(15),[TermDays]               int DEFAULT 0 NOT NULL,[Status]                 nvarchar(1),[PrintCount]             int DEFAULT 0 NOT NULL,[SBO_TimeStamp]          nvarchar(30),[DeliveryAddress1]       nvarchar(40),[DeliveryAddress2]       nvarchar(40),[DeliveryAddress3]       nvarchar(40),[DeliveryAddress4]       nvarchar(40),[EODDate]                nvarchar(10),[Supervisor]             nvarchar(10),[SAPDocNo]               nvarchar(20),[ServerStatus]           nvarchar(1),[ServerDate]             nvarchar(10),[ServerTime]             nvarchar(8),[DCurr]                  float DEFAULT 0 NOT NULL,[D030]                   float DEFAULT 0 NOT NULL,[D060]                   float DEFAULT 0 NOT NULL,[D090]                   float DEFAULT 0 NOT NULL,[D120]                   float DEFAULT 0 NOT NULL,[D150]                   float DEFAULT 0 NOT NULL,[D180]                   float DEFAULT 0 NOT NULL,[DOver]                  float DEFAULT 0 NOT NULL,[TotalLineDisc]          float DEFAULT 0 NOT NULL,[TotalRebAmnt]           float DEFAULT 0 NOT NULL,[Weight]                 float DEFAULT 0 NOT NULL,[Cases]                  float DEFAULT 0 NOT NULL,[Pallets]                float DEFAULT 0 NOT NULL,[Dimensions]             float DEFAULT 0 NOT NULL,[DrCr]                   nvarchar(1),[DetailLines]            int DEFAULT 0 NOT NULL,[TotalDiscount]          float DEFAULT 0 NOT NULL,[FinalTotal]             float DEFAULT 0 NOT NULL,[ManProfit]              float DEFAULT 0 NOT NULL,[ManDiscount]            float DEFAULT 0 NOT NULL,[ManVAT]                 float DEFAULT 0 NOT NULL,[ManTotal]               float DEFAULT 0 NOT NULL,[Version]                varchar(20),[ScanUser]               nvarchar(20),[ScanDate]               nvarchar(10),[ScanTime]               nvarchar(8),[SourceBranch]           nvarchar(10),[InUse]                  nvarchar(30),[CellPhone]              nvarchar(40),[DocDiscVAT]             float DEFAULT 0 NOT NULL,[DropSafe]               float DEFAULT 0 NOT NULL,[DispatchBranch]         nvarchar(10),[OnlineAccount]          nvarchar(10),[LicenseNo]              nvarchar(20),[LicenseExpDate]         nvarchar(20),[Wallets]                float DEFAULT 0 NOT NULL,[CCYSale]                nvarchar(1),[LoyaltyPnts]            int DEFAULT 0 NOT NULL,[RegNo]                  nvarchar(20),[VessaDiscExcl]          float DEFAULT 0 NOT NULL,[VessaDiscIncl]          float DEFAULT 0 NOT NULL,[VessaDiscVAT]           float DEFAULT 0 NOT NULL,[InUsePick]              nvarchar(255),[DocOrigin]              nvarchar(10),[DocOriginRef]           nvarchar(255) ) ;

-- @name SysFuncTill.dbg_CreateTable.7
-- @db local
-- @run batch
ALTER TABLE [dbo].[DOCHeader]  ADD CONSTRAINT [DOCHeader_idx00] PRIMARY KEY ([RecID]) ;

-- @name SysFuncTill.dbg_Create_TempDetails
-- @db local
-- @run batch
CREATE TABLE [dbo].[TempDetails] ([RecID]                  int IDENTITY(1, 1) NOT NULL,[CO]                     nvarchar(10),[Branch]                 nvarchar(10),[TxTp]                   nvarchar(6),[TillNo]                 nvarchar(5),[DocNo]                  nvarchar(15),[Account]                nvarchar(20),[TranDate]               nvarchar(10),[LineNo]                 int DEFAULT 0 NOT NULL,[StockCode]              nvarchar(25),[LinkCode]               nvarchar(25),[Description1]           nvarchar(150),[Description2]           nvarchar(150),[Quantity]               float DEFAULT 0 NOT NULL,[Price]                  float DEFAULT 0 NOT NULL,[PriceExcl]              float DEFAULT 0 NOT NULL,[PriceIncl]              float DEFAULT 0 NOT NULL,[DiscountType]           nvarchar(1),[DiscountValue]          float DEFAULT 0 NOT NULL,[LineDiscount]           float DEFAULT 0 NOT NULL,[LineVAT]                float DEFAULT 0 NOT NULL,[LineTotal]              float DEFAULT 0 NOT NULL,[LineTotalExcl]          float DEFAULT 0 NOT NULL,[LineTotalIncl]          float DEFAULT 0 NOT NULL,[LinkQty]                float DEFAULT 0 NOT NULL,[VATCode]                nvarchar(2),[VATRate]                float DEFAULT 0 NOT NULL,[VATIndicator]           nvarchar(1),[CostExcl]               float DEFAULT 0 NOT NULL,[CostIncl]               float DEFAULT 0 NOT NULL,[TotalCostExcl]          float DEFAULT 0 NOT NULL,[TotalCostIncl]          float DEFAULT 0 NOT NULL,[Profit]                 float DEFAULT 0 NOT NULL,[Wh]                     nvarchar(5),[SalesRep]               nvarchar(10),[Dept]                   nvarchar(10),[SubDept]                nvarchar(10),[Units]                  int DEFAULT 0 NOT NULL,[Weight]                 float DEFAULT 0 NOT NULL,[StockType]              nvarchar(1),[AP]                     int DEFAULT 0 NOT NULL,[Text1]                  nvarchar(40),[Text2]                  nvarchar(40),[Text3]                  nvarchar(100),[Text4]                  nvarchar(100),[PriceCode]              nvarchar(5),[Promotion]              nvarchar(1),[PromotionType]          nvarchar(1),[PromotionCode]          nvarchar(5),[AuthoriseCode]          nvarchar(10),[PackSize]               nvarchar(10),[SerialTrack]            nvarchar(1),[SerialCount]            int DEFAULT 0 NOT NULL,[OldPrice]               float DEFAULT 0 NOT NULL,[SqmBox]                 float DEFAULT 0 NOT NULL,[TileSize]               nvarchar(20),[TileGrade]              nvarchar(20),[NoOfBox]                int DEFAULT 0 NOT NULL,[Cases]                  float DEFAULT 0 NOT NULL,[Palettes]               float DEFAULT 0 NOT NULL,[DispatchItem]           nvarchar(1),[DispatchID]             int DEFAULT 0 NOT NULL,[DispatchBranch]         nvarchar(10),[DispatchBox]            int DEFAULT 0 NOT NULL,[DispatchQty]            float DEFAULT 0 NOT NULL,[DispatchReturns]        float DEFAULT 0 NOT NULL,[DispatchBalance]        float DEFAULT 0 NOT NULL,[Status]                 nvarchar(1),[BaseType]               nvarchar(6),[BaseRef]                nvarchar(20),[BaseLine]               int DEFAULT 0 NOT NULL,[RebAmnt]                float DEFAULT 0 NOT NULL,[FreeLineInd]            nvarchar(1),[CreditNoteReason]       nvarchar(50),[BarCode]                nvarchar(25),[EODDate]                nvarchar(10),[Supervisor]             nvarchar(10),[SapDocNo]               nvarchar(20),[QtyInvoice]             float DEFAULT 0 NOT NULL,[QtyReturned]            float DEFAULT 0 NOT NULL,[QtyBalance]             float DEFAULT 0 NOT NULL,[BaseDocAmnt]            float DEFAULT 0 NOT NULL,[BaseDocBal]             float DEFAULT 0 NOT NULL,[BasePayamnt]            float DEFAULT 0 NOT NULL,[BasePayDisc]            float DEFAULT 0 NOT NULL,[Dimensions]             float DEFAULT 0 NOT NULL,[DrCr]                   nvarchar(1),[TotalDiscount]          float DEFAULT 0 NOT NULL,[FinalTotal]             float DEFAULT 0 NOT NULL,[ManProfit]              float DEFAULT 0 NOT NULL,[ManDiscount]            float DEFAULT 0 NOT NULL,[ManVAT]                 float DEFAULT 0 NOT NULL,[ManTotal]               float DEFAULT 0 NOT NULL,[Onhand]                 float DEFAULT 0 NOT NULL,[AvgWeekSale]            float DEFAULT 0 NOT NULL,[AvgCostExcl]            float DEFAULT 0 NOT NULL,[AvgCostIncl]            float DEFAULT 0 NOT NULL,[Supervisor2]            nvarchar(10),[RebAvgAmnt]             float DEFAULT 0 NOT NULL,[Variant]                nvarchar(10),[SourceBranch]           nvarchar(10),[BasePrice]              float DEFAULT 0 NOT NULL,[BasePriceCode]          nvarchar(5),[PriceChange]            nvarchar(1),[SaleGroup]              nvarchar(1),[ManQty]                 float DEFAULT 0 NOT NULL,[ManPrice]               float DEFAULT 0 NOT NULL,[SplitCode]              int DEFAULT 0 NOT NULL,[SplitQty]               int DEFAULT 0 NOT NULL,[SplitUnits]             int DEFAULT 0 NOT NULL,[SplitPriceExcl]         float DEFAULT 0 NOT NULL,[SplitPriceIncl]         float DEFAULT 0 NOT NULL,[LoyaltyPnts]            int DEFAULT 0 NOT NULL,[PickQty]                float DEFAULT 0 NOT NULL,[PickBox]                int DEFAULT 0 NOT NULL,[FabricItem]             nvarchar(1),[SizeItem]               nvarchar(1),[SizeCode]               nvarchar(20),[DelMthd]                nvarchar(10),[ImportTxTp]             nvarchar(6),[ImportDocNo]            nvarchar(20),[ImportRecID]            int DEFAULT 0 NOT NULL,[PORequest]              nvarchar(1),[POReqNo]                int DEFAULT 0 NOT NULL,[POReqQty]               float DEFAULT 0 NOT NULL,[CCYCode]                nvarchar(5),[CCYRateDate]            nvarchar(10),[CCYRate]                float DEFAULT 0 NOT NULL,[CCYPriceExcl]           float DEFAULT 0 NOT NULL,[CCYPriceIncl]           float DEFAULT 0 NOT NULL,[CCYTotalExcl]           float DEFAULT 0 NOT NULL,[CCYTotalIncl]           float DEFAULT 0 NOT NULL,[CCYTax]                 float DEFAULT 0 NOT NULL,[LineNotes]              nvarchar(max) ) ;

-- @name SysFuncTill.dbg_CreateTable.8
-- @db local
-- @run batch
ALTER TABLE [dbo].[TempDetails]  ADD CONSTRAINT [TempDetails_idx00] PRIMARY KEY ([RecID]) ;

-- @name SysFuncTill.dbg_DropTable
-- @db local
-- @run batch
DROP TABLE [TempPURXPODetPrice] ;

-- @name SysFuncTill.dbg_Create_TempPURXPODetPrice.2
-- @db local
-- @run batch
CREATE TABLE [dbo].[TempPURXPODetPrice] ([RecID]                  int IDENTITY(1, 1) NOT NULL,[CO]                     nvarchar(10),[Branch]                 nvarchar(10),[Account]                nvarchar(10),[OrderNo]                int DEFAULT 0 NOT NULL,[LineNo]                 int DEFAULT 0 NOT NULL,[StockCode]              nvarchar(25),[LinkCode]               nvarchar(25),[PriceCode]              nvarchar(10),[Description]            nvarchar(50),[Units]                  int DEFAULT 0 NOT NULL,[Excl]                   float DEFAULT 0 NOT NULL,[Incl]                   float DEFAULT 0 NOT NULL,[MUP]                    float DEFAULT 0 NOT NULL,[GP]                     float DEFAULT 0 NOT NULL,[OldExcl]                float DEFAULT 0 NOT NULL,[OldIncl]                float DEFAULT 0 NOT NULL,[OldMUP]                 float DEFAULT 0 NOT NULL,[OldGP]                  float DEFAULT 0 NOT NULL ) ;

-- @name SysFuncTill.dbg_CreateTable.9
-- @db local
-- @run batch
ALTER TABLE [dbo].[TempPURXPODetPrice]  ADD CONSTRAINT [TempPURXPODetPrice_idx00] PRIMARY KEY ([RecID]) ;

-- @name SysFuncTill.dbg_ColumnExists
-- @db local
-- @run query
SELECT * FROM INFORMATION_SCHEMA.[COLUMNS]  WHERE TABLE_NAME = 'SYSUser' AND COLUMN_NAME = 'ProfitCalcCost'

-- @name SysFuncTill.dbg_AddColumn.1
-- @db local
-- @run batch
ALTER TABLE [dbo].[SYSUser] ADD [ProfitCalcCost] nvarchar(1) NOT NULL DEFAULT ('')  ;

-- @name SysFuncTill.dbg_AddColumn.2
-- @db local
-- @run batch
ALTER TABLE [dbo].[STKMaster] ADD [MiscCostInput] nvarchar(1) NOT NULL DEFAULT ('N')  ;

-- @name SysFuncTill.dbg_AddColumn.3
-- @db local
-- @run batch
ALTER TABLE [dbo].[STKMaster] ADD [ListCostExcl] float NOT NULL DEFAULT (0) ;

-- @name SysFuncTill.dbg_AddColumn.4
-- @db local
-- @run batch
ALTER TABLE [dbo].[TempGRVHDisc] ADD [GLSubAccNo] int NOT NULL DEFAULT (0) ;

-- @name SysFuncTill.dbg_AlterColumn.1
-- @db local
-- @run batch
ALTER TABLE [dbo].[STKMaster]  ALTER COLUMN [Descriptions] nvarchar(max) ;

-- @name SysFuncTill.dbg_AlterColumn.2
-- @db local
-- @run batch
ALTER TABLE [dbo].[DOCHeader]  ALTER COLUMN [OnlineAccount] nvarchar(50) ;

-- @name SysFuncTill.dbg_AddColumn.5
-- @db local
-- @run batch
ALTER TABLE [dbo].[TempDetails] ADD [LicenseNo] nvarchar(20) NOT NULL DEFAULT ('')  ;

-- @name SysFuncTill.dbg_DropColumn.1
-- @db local
-- @run query
SELECT dc.name FROM sys.default_constraints dc JOIN sys.columns c ON c.object_id = dc.parent_object_id AND c.column_id = dc.parent_column_id WHERE dc.parent_object_id = OBJECT_ID('[dbo].[TempDetails]') AND c.name = 'LicenseNo'

-- @name SysFuncTill.dbg_DropColumn.2
-- @db local
-- @run batch
-- @note the unnamed default constraint that dbg_AddColumn gave the column goes first
ALTER TABLE [dbo].[TempDetails]  DROP CONSTRAINT [DF__TempDetai__Licen__E8E312BB] ;

-- @name SysFuncTill.dbg_DropColumn.3
-- @db local
-- @run batch
ALTER TABLE [dbo].[TempDetails]  DROP COLUMN [LicenseNo]  ;

-- @name SysFuncTill.dbg_FixDescriptionColumns
-- @db local
-- @run query
SELECT TABLE_NAME, COLUMN_NAME, CHARACTER_MAXIMUM_LENGTH  FROM INFORMATION_SCHEMA.[Columns]  WHERE COLUMN_NAME IN ('DESCRIPTION1','DESCRIPTION2','DESCRIPTION3') ORDER BY TABLE_NAME, COLUMN_NAME 

-- @name SysFuncTill.dbg_AlterColumn.3
-- @db local
-- @run batch
ALTER TABLE [dbo].[STKMaster]  ALTER COLUMN [Description3] nvarchar(150) ;

-- @name SysFuncTill.dbg_QueryHasRows
-- @db local
-- @run query
SELECT * FROM SysIndexes  WHERE LTRIM(NAME) = 'SYSUser_idx01'

-- @name SysFuncTill.dbg_CreateIndex.1
-- @db local
-- @run batch
CREATE NONCLUSTERED INDEX [SYSUser_idx01] ON [dbo].[SYSUser]  ([UserCode]) WITH (  PAD_INDEX = OFF,  DROP_EXISTING = OFF,  STATISTICS_NORECOMPUTE = OFF,  SORT_IN_TEMPDB = OFF,  ONLINE = OFF,  ALLOW_ROW_LOCKS = ON,  ALLOW_PAGE_LOCKS = ON)  ON [PRIMARY]  ;

-- @name SysFuncTill.dbg_CreateIndex.2
-- @db local
-- @run batch
CREATE NONCLUSTERED INDEX [SYSBranch_idx01] ON [dbo].[SYSBranch]  ([CO], [Branch]) WITH (  PAD_INDEX = OFF,  DROP_EXISTING = OFF,  STATISTICS_NORECOMPUTE = OFF,  SORT_IN_TEMPDB = OFF,  ONLINE = OFF,  ALLOW_ROW_LOCKS = ON,  ALLOW_PAGE_LOCKS = ON)  ON [PRIMARY]  ;

-- @name SysFuncTill.dbg_CreateIndex.3
-- @db local
-- @run batch
CREATE NONCLUSTERED INDEX [STKMaster_idx02] ON [dbo].[STKMaster]  ([CO], [Branch], [Barcode], [StockCode], [LinkCode]) WITH (  PAD_INDEX = OFF,  DROP_EXISTING = OFF,  STATISTICS_NORECOMPUTE = OFF,  SORT_IN_TEMPDB = OFF,  ONLINE = OFF,  ALLOW_ROW_LOCKS = ON,  ALLOW_PAGE_LOCKS = ON)  ON [PRIMARY]  ;

-- @name SysFuncTill.dbg_CreateIndex.4
-- @db local
-- @run batch
CREATE NONCLUSTERED INDEX [DOCHeader_idx05] ON [dbo].[DOCHeader]  ([CO], [Branch], [TillNo], [CashupNumber]) WITH (  PAD_INDEX = OFF,  DROP_EXISTING = OFF,  STATISTICS_NORECOMPUTE = OFF,  SORT_IN_TEMPDB = OFF,  ONLINE = OFF,  ALLOW_ROW_LOCKS = ON,  ALLOW_PAGE_LOCKS = ON)  ON [PRIMARY]  ;

-- @name SysFuncTill.dbg_CreateIndex.5
-- @db local
-- @run batch
CREATE NONCLUSTERED INDEX [TempDetails_idx01] ON [dbo].[TempDetails]  ([CO], [Branch], [TxTp], [DocNo], [LineNo], [StockCode], [LinkCode]) WITH (  PAD_INDEX = OFF,  DROP_EXISTING = OFF,  STATISTICS_NORECOMPUTE = OFF,  SORT_IN_TEMPDB = OFF,  ONLINE = OFF,  ALLOW_ROW_LOCKS = ON,  ALLOW_PAGE_LOCKS = ON)  ON [PRIMARY]  ;

-- @name SysFuncTill.dbg_CreateIndex.6
-- @db local
-- @run batch
CREATE NONCLUSTERED INDEX [TempPURXPODetPrice_idx02] ON [dbo].[TempPURXPODetPrice]  ([CO], [Branch], [OrderNo], [LineNo], [StockCode], [LinkCode], [PriceCode]) WITH (  PAD_INDEX = OFF,  DROP_EXISTING = OFF,  STATISTICS_NORECOMPUTE = OFF,  SORT_IN_TEMPDB = OFF,  ONLINE = OFF,  ALLOW_ROW_LOCKS = ON,  ALLOW_PAGE_LOCKS = ON)  ON [PRIMARY]  ;

-- @name SysDBVersion.dbv_UpdateDBVersion
-- @db local
-- @run batch
IF EXISTS ( SELECT RECID FROM SYSTillControl WHERE PCName = 'WKS-SALES01' ) UPDATE SYSTillControl SET [DBVersion] = '14.29.41',[LastUpgrade] = '2026/12/17' WHERE PCName = 'WKS-SALES01' ELSE INSERT INTO SYSTillControl ( [PCName], [MacID], [Key], [DBVersion], [LastMaint], [LastUpgrade]    ) VALUES ( 'WKS-SALES01','','','14.29.41','','2026/12/17') ;
