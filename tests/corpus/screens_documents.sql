-- @name TfrmKWP200.BuildGrid
-- @db company
-- @run query
SELECT T0.*, T1.TxTpDesc   FROM DOCHeader T0  INNER JOIN SYSTxTp T1  ON T0.TxTp = T1.TxTp  WHERE T0.CO = '01' AND T0.Account = 'ACC001' AND T0.TxTp IN ( 'POSCSH','POSASL','POSCSR','POSART') AND T0.TranDate >= '2026/11/17' AND T0.TranDate <= '2026/12/17' ORDER BY T0.TranDate DESC 

-- @name TfrmKWP220.BuildGrid
-- @db company
-- @run query
 SELECT * From OrdHeader WHERE CO = '01' AND Branch = '001' AND Account = 'ACC001' AND TxTp = 'DEBQOT' ORDER BY Trandate DESC

-- @name TfrmKWP200A.ExtractData.1
-- @db company
-- @run query
SELECT * FROM DOCHeader 
 WHERE CO = '01'
 AND Branch = '001'
 AND TxTp = 'POSASL'
 AND DocNo = '10045'

-- @name TfrmKWP200A.BuildGrid.1
-- @db company
-- @run query
SELECT * FROM DOCDETAILS 
 WHERE CO = '01'
 AND Branch = '001'
 AND TxTp = 'POSASL'
 AND DocNo = '10045'
 ORDER BY [LineNo]

-- @name TfrmKWP200A.ExtractData.2
-- @db company
-- @run query
SELECT * FROM ORDHeader 
 WHERE CO = '01'
 AND Branch = '001'
 AND TxTp = 'DEBQOT'
 AND DocNo = '2051'

-- @name TfrmKWP200A.BuildGrid.2
-- @db company
-- @run query
SELECT * FROM ORDDETAILS 
 WHERE CO = '01'
 AND Branch = '001'
 AND TxTp = 'DEBQOT'
 AND DocNo = '2051'
 ORDER BY [LineNo]
