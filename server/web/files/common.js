// Shared by the server's web pages.

// Stripes the body rows of the table with that id that have no colour of
// their own, so long lists read across.
function formatTable(id) {
  var table = document.getElementById(id);
  if (!table) return;
  var rows = table.getElementsByTagName('tr');
  for (var i = 1; i < rows.length; i++) {
    if (!rows[i].className && !rows[i].getAttribute('bgcolor')) {
      rows[i].className = i % 2 ? 'success' : 'warning';
    }
  }
}
