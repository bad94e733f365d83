-- @name TfrmKWP400.ExtractData
-- @db company
-- @run query
SELECT * FROM DEBMaster 
 WHERE CO = '01'
 AND Branch = '001'
 AND Account = 'ACC001'

-- @name TfrmKWP400.btnSavePswdClick
-- @db company
-- @run batch
UPDATE DEBMaster SET  ECommPswd = 'MY''PASS26' WHERE CO = '01' AND Branch = '001' AND Account = 'ACC001' ;
