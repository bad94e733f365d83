-- @name TfrmKWP101.LoadDeptCombo
-- @db company
-- @run query
SELECT DeptCode, Description  FROM STKDept  WHERE CO = '01' ORDER BY Description 

-- @name TfrmKWP101.BuildGrid.1
-- @db company
-- @run query
SELECT TOP(500) T0.StockCode, T0.LinkCode, T0.Description1, T0.PackSize, T0.PackCase,  T0.Units, T1.Excl, T1.Incl,  COALESCE(T3.Excl,0) AS CustExcl, COALESCE(T3.Incl,0) AS CustIncl,  ROUND( (T2.Onhand / T0.Units),2) AS Onhand  FROM STKMaster T0 INNER JOIN STKPrice T1  ON  (T1.CO = T0.CO)  AND (T1.Branch = T0.Branch)  AND (T1.StockCode = T0.StockCode)  AND (T1.LinkCode = T0.LinkCode)  AND (T1.PriceCode = 'A') LEFT OUTER JOIN STKPrice T3  ON  (T3.CO = T0.CO)  AND (T3.Branch = T0.Branch)  AND (T3.StockCode = T0.StockCode)  AND (T3.LinkCode = T0.LinkCode)  AND (T3.PriceCode = 'B') LEFT OUTER JOIN STKBalance T2  ON  (T0.CO = T2.CO)  AND (T0.Branch = T2.Branch)  AND (T0.StockCode = T2.StockCode)  WHERE T0.CO = '01' AND T0.Branch = '001' ORDER BY T0.Description1 

-- @name TfrmKWP101.BuildGrid.2
-- @db company
-- @run query
SELECT T0.StockCode, T0.LinkCode, T0.Description1, T0.PackSize, T0.PackCase,  T0.Units, T1.Excl, T1.Incl,  COALESCE(T3.Excl,0) AS CustExcl, COALESCE(T3.Incl,0) AS CustIncl,  ROUND( (T2.Onhand / T0.Units),2) AS Onhand  FROM STKMaster T0 INNER JOIN STKPrice T1  ON  (T1.CO = T0.CO)  AND (T1.Branch = T0.Branch)  AND (T1.StockCode = T0.StockCode)  AND (T1.LinkCode = T0.LinkCode)  AND (T1.PriceCode = 'A') LEFT OUTER JOIN STKPrice T3  ON  (T3.CO = T0.CO)  AND (T3.Branch = T0.Branch)  AND (T3.StockCode = T0.StockCode)  AND (T3.LinkCode = T0.LinkCode)  AND (T3.PriceCode = 'B') LEFT OUTER JOIN STKBalance T2  ON  (T0.CO = T2.CO)  AND (T0.Branch = T2.Branch)  AND (T0.StockCode = T2.StockCode)  WHERE T0.CO = '01' AND T0.Branch = '001' AND T0.DeptCode = 'GROC' AND T0.Description1 LIKE '%sugar%' ORDER BY T0.Description1 

-- @name TfrmKWP300.BuildGrid.1
-- @db company
-- @run query
SELECT T0.StockCode, T0.LinkCode, T0.Description1, T0.PackSize, T0.PackCase,  T0.Units, T1.Excl, T1.Incl,  0 AS CustExcl, 0 AS CustIncl , ROUND( (T2.Onhand / T0.Units),2) AS Onhand  FROM STKMaster T0 INNER JOIN STKPrice T1  ON  (T1.CO = T0.CO)  AND (T1.Branch = T0.Branch)  AND (T1.StockCode = T0.StockCode)  AND (T1.LinkCode = T0.LinkCode)  AND (T1.PriceCode = 'A') LEFT OUTER JOIN STKBalance T2  ON  (T0.CO = T2.CO)  AND (T0.Branch = T2.Branch)  AND (T0.StockCode = T2.StockCode)  WHERE T0.CO = '01' AND T0.Branch = '001' AND T0.Description1 LIKE '%10%_KG%' ORDER BY T0.Description1 

-- @name TfrmKWP300.BuildGrid.2
-- @db company
-- @run query
SELECT T0.StockCode, T0.LinkCode, T0.Description1, T0.PackSize, T0.PackCase,  T0.Units, T1.Excl, T1.Incl,  0 AS CustExcl, 0 AS CustIncl , ROUND( (T2.Onhand / T0.Units),2) AS Onhand  FROM STKMaster T0 INNER JOIN STKPrice T1  ON  (T1.CO = T0.CO)  AND (T1.Branch = T0.Branch)  AND (T1.StockCode = T0.StockCode)  AND (T1.LinkCode = T0.LinkCode)  AND (T1.PriceCode = 'A') LEFT OUTER JOIN STKBalance T2  ON  (T0.CO = T2.CO)  AND (T0.Branch = T2.Branch)  AND (T0.StockCode = T2.StockCode)  WHERE T0.CO = '01' AND T0.Branch = '001' AND T0.DeptCode = 'CLEAN' ORDER BY T0.Description1 
