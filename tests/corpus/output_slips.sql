-- @name SysPrtSlip01.sps1_GetItem
-- @db company
-- @run query
SELECT StockCode, LinkCode, KitFunction, KitPrint FROM STKMaster WITH (NOLOCK) WHERE CO = '01' AND Branch = '001' AND StockCode = 'STK9001' AND LinkCode = 'STK9001'

-- @name SysPrtSlip01.sps1_Verify_SerialItem
-- @db company
-- @run query
SELECT SerialTrack FROM STKMaster WITH (NOLOCK) WHERE CO = '01' AND Branch = '001' AND StockCode = 'STK5500' AND LinkCode = 'STK5500'

-- @name SysPrtSlip01.sps1_Read_Serials
-- @db company
-- @run query
SELECT SerialNo FROM STKSerialMst WITH (NOLOCK) WHERE CO = '01' AND Branch = '001' AND StockCode = 'STK5500' AND LinkCode = 'STK5500' AND DebAccount = 'ACC001' AND DebDocNo = '10045' AND DocTxTp = 'POSASL'

-- @name SysPrtSlip01.ss_Slip1_PrintKits
-- @db company
-- @run query
 SELECT T0.*, T1.DESCRIPTION1  FROM STKKitMaster T0  INNER JOIN STKMaster T1  ON T0.CO = T1.CO  AND T0.BRANCH = T1.BRANCH  AND T0.KITSTOCKCODE = T1.STOCKCODE  AND T0.KITLINKCODE = T1.LINKCODE  WHERE T0.CO = '01' AND T0.BRANCH = '001' AND T0.STOCKCODE = 'STK9001' ORDER BY T1.DESCRIPTION1 

-- @name SysPrtSlip04.sps4_PrintKits
-- @db company
-- @run query
 SELECT T0.*, T1.DESCRIPTION1  FROM STKKITMASTER T0  INNER JOIN STKMASTER T1  ON T0.CO = T1.CO  AND T0.BRANCH = T1.BRANCH  AND T0.KITSTOCKCODE = T1.STOCKCODE  AND T0.KITLINKCODE = T1.LINKCODE  WHERE T0.CO = '01' AND T0.BRANCH = '001' AND T0.STOCKCODE = 'STK9001' ORDER BY T1.DESCRIPTION1 

-- @name SysPrtVoucher.spv_GetVoucherDetails.1
-- @db company
-- @run query
SELECT * FROM POSVouchers WITH (NOLOCK)  WHERE CO = '01' AND VoucherBranch = '001' AND VoucherNo = 'RV000412'

-- @name SysPrtVoucher.spv_GetVoucherDetails.2
-- @db company
-- @run query
SELECT * FROM DOCHEADER WITH (NOLOCK)  WHERE CO = '01' AND BRANCH = '001' AND TXTP = 'POSCSR' AND DOCNO = '10051'

-- @name SysPrtVoucher.spv_GetDocDetails
-- @db company
-- @run query
SELECT * FROM DocDetails WITH (NOLOCK)  WHERE CO = '01' AND Branch = '001' AND TxTp = 'POSCSR' AND DocNo = '10051'

-- @name SysPrt_CCYVoucher.spvccy_GetVoucherDetails
-- @db company
-- @run query
SELECT * FROM POSVouchers WITH (NOLOCK)  WHERE VoucherNo = 'CV000033'

-- @name SysPrtSlip_Dispatch1.ss_Disp1_ReadDocument.1
-- @db company
-- @run query
SELECT * FROM DEBDispHdr WITH (NOLOCK) WHERE [CO] = '01' AND [Branch] = '001' AND [Account] = 'ACC001' AND [DispatchNo] = '5012'

-- @name SysPrtSlip_Dispatch1.ss_Disp1_ReadDocument.2
-- @db company
-- @run query
SELECT * FROM DEBDispDet WITH (NOLOCK) WHERE [CO] = '01' AND [Branch] = '001' AND [Account] = 'ACC001' AND [DispatchNo] = '5012'

-- @name SysPrtDisb.sdbp_GetData
-- @db company
-- @run query
SELECT * FROM POSPayouts WITH (NOLOCK) WHERE [CO] = '01' AND [Branch] = '001' AND [TxTp] = 'POSDBP' AND [DocNo] = 'D0107'

-- @name SysPrtDisb.sdbp_Read_POSTillCCYTxans
-- @db company
-- @run query
SELECT * FROM POSTillCCYTxans WITH (NOLOCK)  WHERE [CO] = '01' AND [Branch] = '001' AND [TxTp] = 'POSDBP' AND [DocNo] = 'D0107'

-- @name SysPrtSlipDebRefund.sdrf_GetData
-- @db company
-- @run query
SELECT * FROM POSPayouts WITH (NOLOCK) WHERE [CO] = '01' AND [Branch] = '001' AND [TxTp] = 'DEBRFN' AND [DocNo] = 'R0031' AND [GLAcNo] = 'DEBPAY'
